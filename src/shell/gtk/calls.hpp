#pragma once
// Calls from a page through the bridge: who may call what, and answering each call once.
#include <webkit2/webkit2.h>

#include "shell/gtk/webview.hpp"

namespace veltrisca::shell::gtk {

void handle_bridge_message(WebView& webview, JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace veltrisca::shell::gtk

#pragma once
// The page scripts as the WebView2 runtime takes them. It has no script worlds: every script
// runs in each document's own world. The portable page and refusal scripts go in as they are;
// the bridge is this backend's own, acting only in our page's top frame, since the native side
// takes calls from our page alone (page_events.hpp).
// No GTK twin file: GTK adds its scripts to its content manager in gtk/webview.cpp.
#include <string>
#include <vector>

namespace veltrisca::shell {
class Host;
}

namespace veltrisca::shell::webview2 {

std::vector<std::string> webview_scripts(const Host& host);

}  // namespace veltrisca::shell::webview2

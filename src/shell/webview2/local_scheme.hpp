#pragma once
#include <windows.h>

#include <WebView2.h>

#include "shell/seam/host.hpp"
#include "shell/seam/platform.hpp"
#include "shell/webview2/webview.hpp"

namespace veltrisca::shell::webview2 {
// Serves the local origin to the web view of `native`, as the host answers its requests: the
// filter for its addresses and the handler that answers them, which the result keeps. The scheme
// itself is registered with the environment's options (environment_options.cpp). Only our own
// page's loads are answered, as on GTK, where the scheme is local: its document while the guard's
// start-up load of it is on its way, its resources while it is the committed page; any other
// page asking gets 403 and nothing of our files.
Subscription register_local_scheme(NativeWindow& native,
                                   Com<ICoreWebView2Environment> environment, Host host);
}  // namespace veltrisca::shell::webview2

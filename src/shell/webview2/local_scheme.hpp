#pragma once
#include <windows.h>

#include <WebView2.h>

#include "shell/seam/host.hpp"
#include "shell/webview2/webview.hpp"

namespace veltrisca::shell::webview2 {
// Serves the local origin to `view`, as the host answers its requests: the filter for its
// addresses and the handler that answers them, which the result keeps. The scheme itself is registered
// with the environment's options (environment_options.cpp).
Subscription register_local_scheme(ICoreWebView2& view,
                                   Com<ICoreWebView2Environment> environment, Host host);
}  // namespace veltrisca::shell::webview2

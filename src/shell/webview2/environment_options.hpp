#pragma once
// The options the web view environment is created with: the local scheme registered (secure,
// with an authority, fetchable only by itself) and the oldest runtime that has what we use.
// No GTK twin: WebKitGTK takes its web context's settings in calls, in gtk/page_events.cpp.
#include <windows.h>

#include <WebView2.h>

#include "shell/webview2/handles.hpp"

namespace veltrisca::shell::webview2 {

// Custom scheme registrations came with runtime 110.0.1587.40.
inline constexpr wchar_t minimum_runtime[] = L"110.0.1587.40";

Com<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace veltrisca::shell::webview2

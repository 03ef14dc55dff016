#pragma once
// The WebView2 loader reads overrides from the process environment (WEBVIEW2_ADDITIONAL_BROWSER_
// ARGUMENTS, WEBVIEW2_USER_DATA_FOLDER, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, ...): a leftover
// debugging port or a profile moved out of our private folder would reach our page. They are
// taken out of the launcher's own environment before the loader is opened, and the children it
// starts get the environment as it was, unchanged.
#include <string_view>

namespace veltrisca::shell {

// Whether `name` is one the loader may read: every WEBVIEW2_ name, in any letter case (names
// are case-insensitive on Windows). `keep_browser_folder`: test builds let
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER through, to run an older fixed-version runtime.
bool is_webview2_override(std::wstring_view name, bool keep_browser_folder);

// Keeps the environment block as it is for children, then takes the overrides out of this
// process's environment. Once, at the process entry, before the loader is opened and before any
// other thread runs.
void withhold_webview2_overrides();

// The block children are started with (CREATE_UNICODE_ENVIRONMENT): the one kept before the
// overrides were taken out, or null (inherit the process's) when none were.
const wchar_t* child_environment();

}  // namespace veltrisca::shell

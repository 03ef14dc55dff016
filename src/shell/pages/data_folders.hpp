#pragma once
// Where the web view keeps the web UI's data between runs (cookies, local storage, caches).
#include <expected>
#include <filesystem>
#include <string>

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

struct WebViewFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

// "<user data>/<identifier>/webview" and the same under the user's cache folder, made now if
// missing: the folders this creates are readable by the user alone, and so are the two named.
std::expected<WebViewFolders, std::string> prepare_webview_folders(const detail::AppState& app);

// For a web view that keeps data and caches in one folder (WebView2): "<cache>/<identifier>/
// webview", made the same way. The cache folder is the machine's own (on Windows the local
// application data, which never roams: the caches would travel with every sign-in).
std::expected<std::filesystem::path, std::string> prepare_webview_folder(const detail::AppState& app);

}  // namespace veltrisca::shell

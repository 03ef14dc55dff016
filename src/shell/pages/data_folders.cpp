#include "shell/pages/data_folders.hpp"

#include "shell/app_state.hpp"
#include "shell/system/private_folder.hpp"

namespace veltrisca::shell {
namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> webview_folder(const detail::AppState& app, KnownFolder home) {
  const auto found = app.platform->known_folder(home);
  if (!found) return std::unexpected("the user has no data or cache folder");
  return make_private_folder(*found, fs::path(app.context.identifier) / "webview");
}

}  // namespace

std::expected<WebViewFolders, std::string> prepare_webview_folders(const detail::AppState& app) {
  auto data = webview_folder(app, KnownFolder::data);
  if (!data) return std::unexpected(data.error());
  auto cache = webview_folder(app, KnownFolder::cache);
  if (!cache) return std::unexpected(cache.error());
  return WebViewFolders{std::move(*data), std::move(*cache)};
}

std::expected<fs::path, std::string> prepare_webview_folder(const detail::AppState& app) {
  return webview_folder(app, KnownFolder::cache);
}

}  // namespace veltrisca::shell

#include "shell/pages/data_folders.hpp"

#include "shell/app_state.hpp"
#include "shell/system/private_folder.hpp"

namespace veltrisca::shell {
namespace fs = std::filesystem;

std::expected<WebViewFolders, std::string> prepare_webview_folders(const detail::AppState& app) {
  const auto data_home = app.platform->known_folder(KnownFolder::data);
  const auto cache_home = app.platform->known_folder(KnownFolder::cache);
  if (!data_home || !cache_home) return std::unexpected("the user has no data or cache folder");
  const fs::path below = fs::path(app.context.identifier) / "webview";
  auto data = make_private_folder(*data_home, below);
  if (!data) return std::unexpected(data.error());
  auto cache = make_private_folder(*cache_home, below);
  if (!cache) return std::unexpected(cache.error());
  return WebViewFolders{std::move(*data), std::move(*cache)};
}

}  // namespace veltrisca::shell

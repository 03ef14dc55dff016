#include "shell/data_folders.hpp"

#include "shell/app_state.hpp"

namespace veltrisca::shell {
namespace {

namespace fs = std::filesystem;

// Makes the folder and whatever of its path is missing, each new folder private; the folder
// itself is made private even when it existed.
std::expected<fs::path, std::string> private_folder(const fs::path& folder) {
  fs::path made;
  std::error_code error;
  for (const auto& part : folder) {
    made /= part;
    if (fs::create_directory(made, error))
      fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return std::unexpected("cannot make " + made.string() + ": " + error.message());
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return std::unexpected("cannot protect " + folder.string() + ": " + error.message());
  return folder;
}

}  // namespace

std::expected<WebViewFolders, std::string> prepare_webview_folders(const detail::AppState& app) {
  const auto data_home = app.platform->known_folder(KnownFolder::data);
  const auto cache_home = app.platform->known_folder(KnownFolder::cache);
  if (!data_home || !cache_home) return std::unexpected("the user has no data or cache folder");
  const fs::path below = fs::path(app.context.identifier) / "webview";
  auto data = private_folder(*data_home / below);
  if (!data) return std::unexpected(data.error());
  auto cache = private_folder(*cache_home / below);
  if (!cache) return std::unexpected(cache.error());
  return WebViewFolders{std::move(*data), std::move(*cache)};
}

}  // namespace veltrisca::shell

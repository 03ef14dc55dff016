// The URL opener: addresses within its scope go to the system's default handler; an item is
// revealed in the desktop's file manager.
#include <filesystem>

#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"
#include "shell/modules/opener_scope.hpp"

namespace veltrisca::shell {
namespace {

// The backend's own words for a failure, or `fallback` when it has none.
OpenDone answering(OperationDone done, std::string fallback) {
  return [done = std::move(done), fallback = std::move(fallback)](
             std::expected<void, std::string> opened) mutable {
    done(opened ? success() : failure(opened.error().empty() ? fallback : opened.error()));
  };
}

void reveal(Platform& platform, const std::string& text, OperationDone done) {
  namespace fs = std::filesystem;
  const fs::path path(text);
  if (text.empty() || !path.is_absolute())
    return done(failure("invalid argument path: expected an absolute path"));
  // Only a folder is ever opened in its place: the parent of "/x/evil.jar/y" is a file that the
  // default handler would run.
  const fs::path folder = path.parent_path();
  std::error_code error;
  if (!fs::is_directory(folder, error))
    return done(failure("cannot reveal " + text + ": its parent is not a folder"));
  platform.reveal_item(path, folder, answering(std::move(done), "cannot reveal " + text));
}

}  // namespace

void opener_operation(detail::AppState& app, std::string_view op, const Args& args,
                      OperationDone done) {
  if (op == "open_url") {
    const auto url = args.get<std::string>("url");
    if (!url) return done(failure(url.error()));
    if (auto allowed = check_url_scope(module_scope(app.context.permissions, "opener"), *url);
        !allowed)
      return done(failure(allowed.error()));
    return app.platform->open_with_system(*url, answering(std::move(done), "cannot open " + *url));
  }
  if (op == "reveal_item_in_dir") {
    const auto path = args.get<std::string>("path");
    if (!path) return done(failure(path.error()));
    return reveal(*app.platform, *path, std::move(done));
  }
  done(failure(unavailable_text("opener", op)));
}

}  // namespace veltrisca::shell

// The portable shell's answers to its backend (seam/host.hpp).
#include "shell/seam/host.hpp"

#include "shell/app_state.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/permissions.hpp"
#include "shell/seam/native_events.hpp"

namespace veltrisca::shell {

Host::Host(std::weak_ptr<detail::AppState> app) : app_(std::move(app)) {}

Identity Host::identity() const {
  static constexpr std::uint8_t blank[1024] = {};
  const auto app = app_.lock();
  if (!app) return {{}, {}, std::span<const std::uint8_t, 1024>(blank)};
  return {app->context.product_name, app->context.identifier, app->context.window_icon};
}

PageGuard* Host::page_guard(std::string_view webview) const {
  const auto app = app_.lock();
  return app ? shell::page_guard(*app, webview) : nullptr;
}

void Host::page_call(const Caller& caller, std::string_view message, Respond respond) const {
  const auto app = app_.lock();
  if (!app) return respond(std::unexpected("the launcher is closing"));
  handle_page_message(app, caller, message, std::move(respond));
}

std::string Host::refusal_of(std::string_view message) const {
  const auto call = parse_call(message);
  return not_allowed_text(call ? call->command : "");
}

std::vector<PageScript> Host::page_scripts() const {
  const auto app = app_.lock();
  return app ? shell::page_scripts(*app) : std::vector<PageScript>{};
}

ServedAsset Host::serve_local_request(std::string_view path) const {
  const auto app = app_.lock();
  if (!app) return {};
  return shell::serve_local_request(app->context.assets, path);
}

std::expected<WebViewFolders, std::string> Host::webview_folders() const {
  const auto app = app_.lock();
  if (!app) return std::unexpected("the launcher is closing");
  return prepare_webview_folders(*app);
}

std::expected<std::filesystem::path, std::string> Host::webview_folder() const {
  const auto app = app_.lock();
  if (!app) return std::unexpected("the launcher is closing");
  return prepare_webview_folder(*app);
}

void Host::window_closed(std::string_view window) const {
  const auto app = app_.lock();
  if (!app) return;
  // Kept until now: the backend's record dies here, after its last report.
  std::shared_ptr<NativeWindow> closed;
  if (const auto it = app->windows.find(window); it != app->windows.end()) {
    closed = std::move(it->second);
    app->windows.erase(it);
    std::erase(app->window_order, window);
  }
  shell::window_closed(app, window);
}

void Host::menu_item_chosen(ResourceId item, bool engine_edited) const {
  if (const auto app = app_.lock()) shell::menu_item_chosen(app, item, engine_edited);
}

void Host::tray_clicked(ResourceId tray, TrayButton button) const {
  if (const auto app = app_.lock()) shell::tray_clicked(app, tray, button);
}

void Host::fatal_failure(std::string description) const {
  const auto app = app_.lock();
  if (!app) return;
  // The first failure is the one reported: what follows from it says less.
  if (!app->failure) app->failure = std::move(description);
  app->platform->end_loop();
}

}  // namespace veltrisca::shell

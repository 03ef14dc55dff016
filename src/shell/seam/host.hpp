#pragma once
// The other half of the seam: everything a backend may call or be told, as the portable shell
// answers it (host.cpp). platform.hpp is what a backend does when the shell asks; this is what it
// reports and asks in turn. A backend includes the headers of seam/, the OS helpers of system/
// (native_text, system_message, path_service, private_folder, restart_budget) and its own files,
// nothing else of the shell: what it needs of the portable values comes through this header.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/assets.hpp"          // ServedAsset: a local request's answer
#include "shell/assets/page_scripts.hpp"    // PageScript, ScriptWorld
#include "shell/pages/data_folders.hpp"     // WebViewFolders
#include "shell/pages/download_failure.hpp" // DownloadStop and the notice the user gets
#include "shell/pages/origin.hpp"           // the local scheme and origin the backend serves
#include "shell/pages/page_guard.hpp"       // a window's page guard and the values it decides
#include "shell/seam/native.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

// Called once with the reply text for the page, or with an error when the message was not a
// call at all (then there is no id to answer). Always on the UI thread.
using Respond = std::move_only_function<void(std::expected<std::string, std::string>)>;

// Who the application is, for the desktop: window class, task bar, icons.
struct Identity {
  std::string product_name;
  std::string identifier;  // also the name of the installed desktop entry
  std::span<const std::uint8_t, 1024> window_icon;  // 16 x 16 RGBA, rows top to bottom
};

// Cheap to copy; it holds the shell weakly, so a report after the shell has gone does nothing.
// UI thread only.
class Host {
 public:
  Host() = default;  // no shell: every report is dropped, every question refused
  explicit Host(std::weak_ptr<detail::AppState> app);

  Identity identity() const;

  // ---- pages -----------------------------------------------------------------------------

  // The guard of the window's page (its web view carries the window's label); null once the
  // window is closing.
  PageGuard* page_guard(std::string_view webview) const;
  // A call the page sent through the bridge, from `caller`; `respond` carries the answer back.
  void page_call(const Caller& caller, std::string_view message, Respond respond) const;
  // The error a call the page may not make gets back, as the page's own refusals word it.
  std::string refusal_of(std::string_view message) const;
  // The scripts every web view gets before the page's own.
  std::vector<PageScript> page_scripts() const;
  // What the local origin serves for `path` (percent-encoded, from "/").
  ServedAsset serve_local_request(std::string_view path) const;
  // Where the web views keep their data; made now if missing.
  std::expected<WebViewFolders, std::string> webview_folders() const;
  // The same for a web view that keeps data and caches in one folder (WebView2).
  std::expected<std::filesystem::path, std::string> webview_folder() const;

  // ---- what happened ---------------------------------------------------------------------

  // The window is gone (the user, the system or the shell closed it); the process ends with
  // the last one.
  void window_closed(std::string_view window) const;
  // `engine_edited`: the engine has carried out the item's editing command itself (its shortcut
  // typed in the page), so only the choice is reported.
  void menu_item_chosen(ResourceId item, bool engine_edited = false) const;
  void tray_clicked(ResourceId tray, TrayButton button) const;
  // The backend cannot go on (its engine failed to start or to make a web view): the shell
  // ends the event loop and decides what the process does. The backend returns from its handler.
  void fatal_failure(std::string description) const;

 private:
  std::weak_ptr<detail::AppState> app_;
};

}  // namespace veltrisca::shell

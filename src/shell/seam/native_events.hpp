#pragma once
// Where the host (host.hpp) hands a backend's reports of the native objects a page holds: the
// portable shell turns each into the page's event. UI thread.
#include <memory>

#include "shell/seam/native.hpp"
#include "shell/seam/platform.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

// `engine_edited`: the engine has carried out the item's editing command itself (its shortcut
// typed in the page), so only the choice is reported.
void menu_item_chosen(const std::shared_ptr<detail::AppState>& app, ResourceId item,
                      bool engine_edited = false);
void tray_clicked(const std::shared_ptr<detail::AppState>& app, ResourceId tray, TrayButton button);

}  // namespace veltrisca::shell

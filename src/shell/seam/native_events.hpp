#pragma once
// What a backend reports of the native objects a page holds (see platform.hpp): the portable
// shell turns each into the page's event. UI thread.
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

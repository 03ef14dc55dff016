#pragma once
// What a backend made, read back from the native objects themselves (each backend's
// *_readback.cpp), so that a contract test sees what the user would see rather than what the
// backend believes it did. Test-only: the shell never reads its native objects back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/seam/platform.hpp"

namespace veltrisca::contract {

// The value of `script` in the window's page as JSON, asked of the engine on a path of its own;
// nothing where the window carries no web view (the Win32 windows under Wine).
std::optional<std::string> page_value(std::string_view window, const std::string& script);

// A menu item as its menu shows it.
struct ShownItem {
  std::string text;  // in the seam's notation: "_" marks the mnemonic, no shortcut
  bool enabled = true;
  bool checked = false;
  std::optional<shell::Image> icon;                 // the pixels shown beside the text
  std::optional<std::vector<std::string>> submenu;  // the texts of the submenu's items
};

// The items `menu` shows, in their order.
std::vector<ShownItem> shown_items(shell::NativeMenu& menu);
// Where `menu` shows `item`; nothing when it does not.
std::optional<std::size_t> shown_position(shell::NativeMenu& menu, shell::NativeMenuItem& item);
// The items of the window's menu bar; nothing when it has none.
std::optional<std::vector<ShownItem>> shown_menu_bar(std::string_view window);

// A key of a window's table, named as GDK names keys on every backend.
struct ShownShortcut {
  bool control = false;
  bool shift = false;
  bool alt = false;
  std::string key;  // a letter or digit as typed with Shift ("K"), "F5", "Page_Down", "comma", ...
  bool operator==(const ShownShortcut&) const = default;
};
// For the tests' failure messages.
inline void PrintTo(const ShownShortcut& key, std::ostream* out) {
  *out << (key.control ? "Ctrl+" : "") << (key.shift ? "Shift+" : "") << (key.alt ? "Alt+" : "")
       << key.key;
}

// The keys that choose `item` while `window` has the focus, from the window's own table.
std::vector<ShownShortcut> item_shortcuts(shell::NativeMenuItem& item, std::string_view window);
// Chooses the item at `position` of the window's menu bar, as a click on it does.
void choose_in_menu_bar(std::string_view window, std::size_t position);

// A tray icon as the desktop has it.
struct ShownTray {
  bool shown = false;
  std::string tooltip;
  std::optional<std::string> title;  // nothing where the system shows no titles
  std::optional<shell::Image> icon;
};

// Reads the tray back through a handle of its own, which outlives the tray: nothing once the
// tray has left the desktop.
std::function<std::optional<ShownTray>()> tray_reader(shell::NativeTray& tray);

// The desktop's bounds as the system's display reports them, apart from its monitor list.
struct Area {
  shell::Point position;
  shell::Size size;
};
Area desktop_area();
// Moves the pointer, in physical pixels.
void move_pointer(shell::Point to);
// The folder the process environment names for `which` (TMPDIR, XDG_DATA_HOME, APPDATA, ...),
// where it names one.
std::optional<std::filesystem::path> folder_from_environment(shell::KnownFolder which);
// The user's light or dark preference, as the desktop's settings hold it.
void set_system_dark_theme(bool dark);

}  // namespace veltrisca::contract

#pragma once
// The values a backend reports and takes at the seam (platform.hpp): plain data, in physical
// pixels unless a name says otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrisca::shell {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  Point position;
  Size size;
  Point work_position;  // the part of the monitor that windows get (no panels or docks)
  Size work_size;
  int scale = 1;
  bool operator==(const Monitor&) const = default;
};

struct WindowGeometry {
  Point inner_position;  // the client area
  Point outer_position;  // with the frame the window manager draws
  Size inner_size;
  Size outer_size;
  int scale = 1;
};

struct WindowStates {
  bool always_on_top = false;
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool focused = false;
  bool fullscreen = false;
  bool resizable = true;
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
};

enum class WindowAction { maximize, unmaximize, minimize, unminimize, show, hide, focus, close };
enum class WindowSwitch { resizable, decorated, always_on_top, fullscreen };

struct WebViewBounds {
  Point position;  // within its window
  Size size;
};

// An image a page holds: 8-bit RGBA, rows without padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The editing commands a menu item may run in its window's page.
enum class EditingCommand { cut, copy, paste, select_all };

// What a menu item is, fixed when it is made.
struct MenuItemKind {
  bool check = false;  // it shows a check mark (MenuItemLook::checked)
  // Chosen, it runs an editing command (cut, copy, paste, select all) in the page: an engine
  // that does so itself for the item's shortcut keeps that key.
  bool editing = false;
};

// What a menu item shows, written whole each time any of it changes; the rest of what it is
// (its id, its place, its submenu, its state) is the portable shell's.
struct MenuItemLook {
  std::string text;  // "_" marks the mnemonic
  bool enabled = true;
  bool checked = false;  // a check item's mark
  const Image* icon = nullptr;  // shown beside the text; read during the call only
};

enum class TrayButton { left, right };

// The user's well-known folders a backend knows.
enum class KnownFolder {
  temp, config, data, cache, desktop, document, download, music, picture, video, public_share,
  templates,
};

}  // namespace veltrisca::shell

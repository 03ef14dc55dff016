#pragma once
// What the seam says of menu items, in Win32's words: the mnemonic mark, and a shortcut as an
// accelerator table entry and as the text a menu shows after its item's.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/seam/shortcut.hpp"

namespace veltrisca::shell::webview2 {

// "_File" → "&File": '_' marks the mnemonic, "__" is a plain '_', and a plain '&' is doubled.
std::string menu_text(std::string_view text);

// The entry of a window's accelerator table that chooses menu command `command`.
ACCEL accelerator_of(const Shortcut& shortcut, WORD command);
// As the menu shows it after the item's text: "Ctrl+Shift+K".
std::string shortcut_label(const Shortcut& shortcut);

// The menu command of the window's shortcut for this key and these modifiers (FCONTROL, FSHIFT,
// FALT), if it has one: for keys the web view takes before the window sees them.
std::optional<WORD> shortcut_command(const std::vector<ACCEL>& shortcuts, UINT key, BYTE modifiers);

}  // namespace veltrisca::shell::webview2

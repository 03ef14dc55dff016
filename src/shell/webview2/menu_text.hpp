#pragma once
// What the seam says of menu items in GTK's words, in Win32's: the mnemonic mark and the
// shortcut syntax ("<Primary>k").
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell::webview2 {

// "_File" → "&File": '_' marks the mnemonic, "__" is a plain '_', and a plain '&' is doubled.
std::string menu_text(std::string_view text);

struct Shortcut {
  BYTE modifiers = 0;  // FCONTROL, FSHIFT, FALT
  WORD key = 0;        // a virtual-key code
  std::string text;    // as the menu shows it: "Ctrl+Shift+K"
};

// Nothing when the text names a modifier or key Windows has no shortcut for.
std::optional<Shortcut> parse_shortcut(std::string_view accelerator);

// The menu command of the window's shortcut for this key and these modifiers (FCONTROL, FSHIFT,
// FALT), if it has one: for keys the web view takes before the window sees them.
std::optional<WORD> shortcut_command(const std::vector<ACCEL>& shortcuts, UINT key, BYTE modifiers);

}  // namespace veltrisca::shell::webview2

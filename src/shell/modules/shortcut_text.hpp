#pragma once
// A menu item's shortcut as a page writes it: modifiers in angle brackets, then one key, e.g.
// "<Primary>k", "<Primary><Shift>Page_Down", "<Alt>F5". Read here once, so a text is valid on
// every backend or on none.
#include <optional>
#include <string>
#include <string_view>

#include "shell/seam/shortcut.hpp"

namespace veltrisca::shell {

// Modifiers and key names are read without regard to case. Nothing for a modifier no system
// shares (Super, Meta, Hyper), a key that moves with the keyboard layout (";", "/", ...), or no
// key at all.
std::optional<Shortcut> parse_shortcut(std::string_view text);

// The shortcut in the same notation, read back by parse_shortcut as the same value.
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace veltrisca::shell

#include "shell/webview2/menu_text.hpp"

#include <array>
#include <utility>

namespace veltrisca::shell::webview2 {
namespace {

struct NamedKey {
  Key key;
  WORD virtual_key;
  std::string_view shown;
};

// The punctuation keys are the four Windows names the same on every layout (VK_OEM_PLUS, ...).
constexpr std::array named_keys{
    NamedKey{Key::enter, VK_RETURN, "Enter"},      NamedKey{Key::escape, VK_ESCAPE, "Esc"},
    NamedKey{Key::tab, VK_TAB, "Tab"},             NamedKey{Key::space, VK_SPACE, "Space"},
    NamedKey{Key::backspace, VK_BACK, "Backspace"}, NamedKey{Key::delete_key, VK_DELETE, "Del"},
    NamedKey{Key::insert, VK_INSERT, "Ins"},       NamedKey{Key::home, VK_HOME, "Home"},
    NamedKey{Key::end, VK_END, "End"},             NamedKey{Key::page_up, VK_PRIOR, "PgUp"},
    NamedKey{Key::page_down, VK_NEXT, "PgDn"},     NamedKey{Key::left, VK_LEFT, "Left"},
    NamedKey{Key::right, VK_RIGHT, "Right"},       NamedKey{Key::up, VK_UP, "Up"},
    NamedKey{Key::down, VK_DOWN, "Down"},          NamedKey{Key::plus, VK_OEM_PLUS, "+"},
    NamedKey{Key::minus, VK_OEM_MINUS, "-"},       NamedKey{Key::comma, VK_OEM_COMMA, ","},
    NamedKey{Key::period, VK_OEM_PERIOD, "."},
};

// The virtual key and its name on the menu; nothing for Key::none.
std::optional<std::pair<WORD, std::string>> key_of(Key key) {
  if (const auto character = key_character(key))  // VK codes of A-Z and 0-9 are their characters
    return std::pair{static_cast<WORD>(*character), std::string(1, *character)};
  if (const auto number = function_key_number(key))
    return std::pair{static_cast<WORD>(VK_F1 + *number - 1), "F" + std::to_string(*number)};
  for (const auto& named : named_keys)
    if (named.key == key) return std::pair{named.virtual_key, std::string(named.shown)};
  return std::nullopt;
}

}  // namespace

std::string menu_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      out += "&&";
    } else if (text[i] == '_') {
      if (i + 1 < text.size() && text[i + 1] == '_')
        out += '_', ++i;
      else
        out += '&';
    } else {
      out += text[i];
    }
  }
  return out;
}

ACCEL accelerator_of(const Shortcut& shortcut, WORD command) {
  const auto key = key_of(shortcut.key);
  const BYTE modifiers = (shortcut.control ? FCONTROL : 0) | (shortcut.shift ? FSHIFT : 0) |
                         (shortcut.alt ? FALT : 0);
  return ACCEL{static_cast<BYTE>(FVIRTKEY | modifiers), key ? key->first : WORD{0}, command};
}

std::string shortcut_label(const Shortcut& shortcut) {
  const auto key = key_of(shortcut.key);
  return std::string(shortcut.control ? "Ctrl+" : "") + (shortcut.shift ? "Shift+" : "") +
         (shortcut.alt ? "Alt+" : "") + (key ? key->second : "");
}

std::optional<WORD> shortcut_command(const std::vector<ACCEL>& shortcuts, UINT key,
                                     BYTE modifiers) {
  constexpr BYTE mask = FCONTROL | FSHIFT | FALT;
  for (const auto& shortcut : shortcuts)
    if (shortcut.key == key && (shortcut.fVirt & mask) == (modifiers & mask)) return shortcut.cmd;
  return std::nullopt;
}

}  // namespace veltrisca::shell::webview2

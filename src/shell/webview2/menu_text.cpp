#include "shell/webview2/menu_text.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace veltrisca::shell::webview2 {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct NamedKey {
  std::string_view name;  // lower case
  WORD key;
  std::string_view shown;
};

constexpr std::array named_keys{
    NamedKey{"return", VK_RETURN, "Enter"},
    NamedKey{"enter", VK_RETURN, "Enter"},
    NamedKey{"escape", VK_ESCAPE, "Esc"},
    NamedKey{"tab", VK_TAB, "Tab"},
    NamedKey{"space", VK_SPACE, "Space"},
    NamedKey{"backspace", VK_BACK, "Backspace"},
    NamedKey{"delete", VK_DELETE, "Del"},
    NamedKey{"insert", VK_INSERT, "Ins"},
    NamedKey{"home", VK_HOME, "Home"},
    NamedKey{"end", VK_END, "End"},
    NamedKey{"page_up", VK_PRIOR, "PgUp"},
    NamedKey{"page_down", VK_NEXT, "PgDn"},
    NamedKey{"left", VK_LEFT, "Left"},
    NamedKey{"right", VK_RIGHT, "Right"},
    NamedKey{"up", VK_UP, "Up"},
    NamedKey{"down", VK_DOWN, "Down"},
    NamedKey{"plus", VK_OEM_PLUS, "+"},
    NamedKey{"minus", VK_OEM_MINUS, "-"},
    NamedKey{"comma", VK_OEM_COMMA, ","},
    NamedKey{"period", VK_OEM_PERIOD, "."},
};

std::optional<std::pair<WORD, std::string>> key_of(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return std::pair{static_cast<WORD>(upper), std::string(1, upper)};  // VK codes of A-Z, 0-9
  }
  const std::string key = lower(name);
  if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24 && key.size() <= 3 &&
        std::isdigit(static_cast<unsigned char>(key.back())))
      return std::pair{static_cast<WORD>(VK_F1 + number - 1), "F" + std::to_string(number)};
    return std::nullopt;
  }
  for (const auto& named : named_keys)
    if (named.name == key) return std::pair{named.key, std::string(named.shown)};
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

std::optional<Shortcut> parse_shortcut(std::string_view accelerator) {
  Shortcut shortcut;
  bool control = false, shift = false, alt = false;
  while (!accelerator.empty() && accelerator.front() == '<') {
    const auto close = accelerator.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string modifier = lower(accelerator.substr(1, close - 1));
    if (modifier == "primary" || modifier == "control" || modifier == "ctrl")
      control = true;
    else if (modifier == "shift")
      shift = true;
    else if (modifier == "alt")
      alt = true;
    else
      return std::nullopt;  // Super, Meta, Hyper: no Windows shortcut takes them
    accelerator.remove_prefix(close + 1);
  }
  const auto key = key_of(accelerator);
  if (!key) return std::nullopt;
  if (control) shortcut.modifiers |= FCONTROL, shortcut.text += "Ctrl+";
  if (shift) shortcut.modifiers |= FSHIFT, shortcut.text += "Shift+";
  if (alt) shortcut.modifiers |= FALT, shortcut.text += "Alt+";
  shortcut.key = key->first;
  shortcut.text += key->second;
  return shortcut;
}

std::optional<WORD> shortcut_command(const std::vector<ACCEL>& shortcuts, UINT key,
                                     BYTE modifiers) {
  constexpr BYTE mask = FCONTROL | FSHIFT | FALT;
  for (const auto& shortcut : shortcuts)
    if (shortcut.key == key && (shortcut.fVirt & mask) == (modifiers & mask)) return shortcut.cmd;
  return std::nullopt;
}

}  // namespace veltrisca::shell::webview2

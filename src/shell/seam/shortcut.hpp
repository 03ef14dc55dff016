#pragma once
// A menu item's keyboard shortcut as the seam carries it: modifiers and one key, in terms every
// backend can show and match, so a shortcut the shell accepts works the same on each system
// (modules/shortcut_text.hpp reads it from a page's text).
#include <cstdint>
#include <optional>

namespace veltrisca::shell {

// A letter or digit is its upper-case character; the punctuation keys are those whose meaning
// is the same on every keyboard layout; the rest are named.
enum class Key : std::uint16_t {
  none = 0,
  plus = '+',
  comma = ',',
  minus = '-',
  period = '.',
  // '0'-'9' and 'A'-'Z' as themselves
  f1 = 0x100,  // F1-F24 follow in order: function_key()
  enter = 0x200,
  escape,
  tab,
  space,
  backspace,
  delete_key,
  insert,
  home,
  end,
  page_up,
  page_down,
  left,
  right,
  up,
  down,
};

constexpr int function_keys = 24;  // as many as Windows numbers

constexpr Key character_key(char upper_or_digit) { return static_cast<Key>(upper_or_digit); }
constexpr Key function_key(int number) {  // 1 to function_keys
  return static_cast<Key>(static_cast<int>(Key::f1) + number - 1);
}
// 'A'-'Z' or '0'-'9' for a letter or digit key.
constexpr std::optional<char> key_character(Key key) {
  const auto code = static_cast<int>(key);
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return static_cast<char>(code);
  return std::nullopt;
}
// 1-24 for a function key.
constexpr std::optional<int> function_key_number(Key key) {
  const int number = static_cast<int>(key) - static_cast<int>(Key::f1) + 1;
  if (number >= 1 && number <= function_keys) return number;
  return std::nullopt;
}

struct Shortcut {
  bool control = false;  // the page's "<Primary>": Control on Linux and on Windows
  bool shift = false;
  bool alt = false;
  Key key = Key::none;
  bool operator==(const Shortcut&) const = default;
};

}  // namespace veltrisca::shell

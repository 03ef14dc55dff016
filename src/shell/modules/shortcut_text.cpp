#include "shell/modules/shortcut_text.hpp"

#include <array>
#include <utility>

namespace veltrisca::shell {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The first spelling of each is the one written back.
constexpr std::array<std::pair<std::string_view, Key>, 23> named_keys{{
    {"Return", Key::enter},      {"Enter", Key::enter},         {"Escape", Key::escape},
    {"Tab", Key::tab},           {"space", Key::space},         {"BackSpace", Key::backspace},
    {"Delete", Key::delete_key}, {"Insert", Key::insert},       {"Home", Key::home},
    {"End", Key::end},           {"Page_Up", Key::page_up},     {"Page_Down", Key::page_down},
    {"Left", Key::left},         {"Right", Key::right},         {"Up", Key::up},
    {"Down", Key::down},         {"plus", Key::plus},           {"minus", Key::minus},
    {"comma", Key::comma},       {"period", Key::period},       {"+", Key::plus},
    {",", Key::comma},           {".", Key::period},
}};

// "F1" to "F24", without leading zeros.
std::optional<Key> function_key_named(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || lower(name[0]) != 'f' || name[1] == '0')
    return std::nullopt;
  int number = 0;
  for (const char digit : name.substr(1)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  if (number > function_keys) return std::nullopt;
  return function_key(number);
}

std::optional<Key> key_named(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return character_key(c);
    if (lower(c) >= 'a' && lower(c) <= 'z') return character_key(static_cast<char>(lower(c) - 'a' + 'A'));
  }
  if (const auto function = function_key_named(name)) return function;
  for (const auto& [spelling, key] : named_keys)
    if (same_text(spelling, name)) return key;
  return std::nullopt;
}

// Sets the modifier `name` names; false for one no system shares.
bool add_modifier(Shortcut& shortcut, std::string_view name) {
  for (const std::string_view control : {"Primary", "Control", "Ctrl", "Ctl"})
    if (same_text(name, control)) return shortcut.control = true;
  for (const std::string_view shift : {"Shift", "Shft"})
    if (same_text(name, shift)) return shortcut.shift = true;
  for (const std::string_view alt : {"Alt", "Mod1"})
    if (same_text(name, alt)) return shortcut.alt = true;
  return false;
}

}  // namespace

std::optional<Shortcut> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  while (text.starts_with('<')) {
    const auto close = text.find('>');
    if (close == std::string_view::npos || !add_modifier(shortcut, text.substr(1, close - 1)))
      return std::nullopt;
    text.remove_prefix(close + 1);
  }
  const auto key = key_named(text);
  if (!key) return std::nullopt;
  shortcut.key = *key;
  return shortcut;
}

std::string shortcut_text(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.control) text += "<Primary>";
  if (shortcut.shift) text += "<Shift>";
  if (shortcut.alt) text += "<Alt>";
  if (const auto character = key_character(shortcut.key)) return text + lower(*character);
  if (const auto number = function_key_number(shortcut.key)) return text + "F" + std::to_string(*number);
  for (const auto& [spelling, key] : named_keys)
    if (key == shortcut.key) return text + std::string(spelling);
  return text;  // Key::none: no key, which parse_shortcut refuses
}

}  // namespace veltrisca::shell

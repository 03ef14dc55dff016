// A page's shortcut texts read into the one value every backend takes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "shell/modules/shortcut_text.hpp"

namespace veltrisca::shell {
// For the failure messages: the value in the page's notation.
void PrintTo(const Shortcut& shortcut, std::ostream* out) { *out << shortcut_text(shortcut); }
}  // namespace veltrisca::shell

namespace {

using namespace veltrisca::shell;

struct Case {
  const char* text;
  std::optional<Shortcut> read;
};

TEST(ShortcutText, PageTextsReadTheSameEverywhere) {
  const auto ctrl = [](Key key) { return Shortcut{true, false, false, key}; };
  const Case cases[] = {
      // What pages write: modifiers in brackets, then the key.
      {"<Primary>k", ctrl(character_key('K'))},
      {"<Primary><Shift>j", Shortcut{true, true, false, character_key('J')}},
      {"<Alt>F5", Shortcut{false, false, true, function_key(5)}},
      {"<Control>Page_Down", ctrl(Key::page_down)},
      {"<Primary>7", ctrl(character_key('7'))},
      {"Delete", Shortcut{false, false, false, Key::delete_key}},
      {"<Shift><Alt><Primary>Return", Shortcut{true, true, true, Key::enter}},
      {"<Primary><Primary>k", ctrl(character_key('K'))},  // said twice, held once
      // Case, and the other spellings of each modifier.
      {"<primary>K", ctrl(character_key('K'))},  // an upper-case letter is no Shift
      {"<CTRL>page_down", ctrl(Key::page_down)},
      {"<Ctl>f12", ctrl(function_key(12))},
      {"<Shft><mod1>escape", Shortcut{false, true, true, Key::escape}},
      {"<Primary>BACKSPACE", ctrl(Key::backspace)},
      {"<Primary>Enter", ctrl(Key::enter)},
      // Function keys: F1 to F24, as Windows numbers them.
      {"F1", Shortcut{false, false, false, function_key(1)}},
      {"F24", Shortcut{false, false, false, function_key(24)}},
      {"F25", std::nullopt},
      {"F0", std::nullopt},
      {"F05", std::nullopt},
      {"F", Shortcut{false, false, false, character_key('F')}},  // the letter
      {"F1x", std::nullopt},
      {"F999999999999", std::nullopt},  // no number read past its digits
      // Punctuation: only the keys that are the same on every layout, by name or as themselves.
      {"<Primary>plus", ctrl(Key::plus)},
      {"<Primary>+", ctrl(Key::plus)},
      {"<Primary>minus", ctrl(Key::minus)},
      {"<Primary>comma", ctrl(Key::comma)},
      {"<Primary>.", ctrl(Key::period)},
      {"<Primary>semicolon", std::nullopt},
      {"<Primary>/", std::nullopt},
      {"<Primary>bracketleft", std::nullopt},
      // Modifiers no system shares, and malformed texts.
      {"<Super>k", std::nullopt},
      {"<Meta>k", std::nullopt},
      {"<Hyper>k", std::nullopt},
      {"<Release>k", std::nullopt},
      {"<>k", std::nullopt},
      {"<Primary>", std::nullopt},  // no key
      {"", std::nullopt},
      {"<Primary", std::nullopt},
      {"<Primary>kk", std::nullopt},
      {"<Primary> k", std::nullopt},
      {"Ctrl+K", std::nullopt},
      {"no such key", std::nullopt},
      {"<Primary>\xc3\xa9", std::nullopt},  // a letter of one layout only
  };
  for (const auto& c : cases) {
    const auto read = parse_shortcut(c.text);
    EXPECT_EQ(read, c.read) << '"' << c.text << '"';
    // Written back, it reads as the same value.
    if (read) {
      EXPECT_EQ(parse_shortcut(shortcut_text(*read)), read) << shortcut_text(*read);
    }
  }
  EXPECT_EQ(shortcut_text(Shortcut{true, true, true, Key::page_down}), "<Primary><Shift><Alt>Page_Down");
  EXPECT_EQ(shortcut_text(ctrl(character_key('K'))), "<Primary>k");
}

}  // namespace

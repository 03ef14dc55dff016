#include "lib/output_lines.hpp"

#include <gtest/gtest.h>

namespace {

struct PieceCase {
  std::string piece;
  std::vector<std::string> lines;
};

TEST(OutputLines, PieceBecomesLines) {
  const std::string fffd = "\xEF\xBF\xBD";
  const PieceCase cases[] = {
      {"", {}},
      {"plain\n", {"plain"}},
      {"crlf\r\n", {"crlf"}},
      {"only one cr goes\r\r\n", {"only one cr goes\r"}},
      {"progress 10%\r", {"progress 10%\r"}},
      {"a\rb\n", {"a\rb"}},  // a carriage return inside a line stays
      {"one\ntwo\r\nthree\n", {"one", "two", "three"}},
      {"last without terminator", {"last without terminator"}},
      {"done\nrest", {"done", "rest"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"\r\n", {""}},
      {"  spaced  \t\n", {"  spaced  \t"}},
      {"bad \xFF byte\n", {"bad " + fffd + " byte"}},
      {"\xC8\x99i\n", {"\xC8\x99i"}},
      // Halves of one character (U+0219) in two pieces each decode to U+FFFD. The facility never
      // cuts a piece there: it cuts only after a line feed or carriage return, or at end of stream.
      {"\xC8", {fffd}},
      {"\x99\n", {fffd}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veltrisca::piece_to_lines(c.piece), c.lines) << testing::PrintToString(c.piece);
  }
}

}  // namespace

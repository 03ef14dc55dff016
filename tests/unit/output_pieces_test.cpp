#include "shell/processes/output_pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/output_lines.hpp"

namespace {

using veltrisca::shell::PieceSplitter;

std::vector<std::string> split(const std::vector<std::string>& reads, std::size_t limit) {
  PieceSplitter splitter(limit);
  std::vector<std::string> pieces;
  for (const auto& bytes : reads) {
    splitter.feed(bytes, [&](std::string piece) { pieces.push_back(std::move(piece)); });
    EXPECT_LE(splitter.pending_size(), limit);
  }
  if (auto rest = splitter.finish()) pieces.push_back(std::move(*rest));
  return pieces;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;  // what each read returned
  std::size_t limit;
  std::vector<std::string> pieces;
};

const std::string s_comma = "\xC8\x99";           // ș, two bytes
const std::string grin = "\xF0\x9F\x98\x80";      // four bytes
constexpr std::size_t big = veltrisca::shell::max_piece_size;

TEST(PieceSplitter, CutsAfterLineEndsAndBoundsLongLines) {
  const SplitCase cases[] = {
      {"line feeds and CR LF", {"one\r\ntwo\n"}, big, {"one\r\n", "two\n"}},
      {"lone carriage returns cut when no line feed was read", {"50%\r", "100%\r"}, big,
       {"50%\r", "100%\r"}},
      {"a line feed among the bytes read wins over an earlier CR", {"a\rb\n"}, big, {"a\rb\n"}},
      {"CR and LF in different reads", {"a\r", "b\n"}, big, {"a\r", "b\n"}},
      {"several lines in one read, the rest kept", {"x\ny\rz\n\nw"}, big,
       {"x\n", "y\rz\n", "\n", "w"}},
      {"a line spread over reads", {"ta", "i", "l\n", "end"}, big, {"tail\n", "end"}},
      {"nothing", {}, big, {}},
      {"empty reads", {"", ""}, big, {}},
      {"long run without line end", {"abcdefghij"}, 8, {"abcdefgh", "ij"}},
      {"long run over many reads", {"abc", "def", "ghi", "jkl", "mnopqrs"}, 8,
       {"abcdefgh", "ijklmnop", "qrs"}},
      {"cut moved back to the start of a two-byte character", {"abcdefg" + s_comma + "x\n"}, 8,
       {"abcdefg", s_comma + "x\n"}},
      {"cut moved back to the start of a four-byte character", {"abcde" + grin + "z"}, 8,
       {"abcde", grin + "z"}},
      {"a whole character at the limit is not moved", {"abcdef" + s_comma + "x"}, 8,
       {"abcdef" + s_comma, "x"}},
      {"invalid bytes are cut at the limit", {"abcdefg\x80\x80\x80\x80\x80"}, 8,
       {"abcdefg\x80", "\x80\x80\x80\x80"}},
      {"CR LF right after the limit stays with its line", {"abcdefgh\r\n"}, 8,
       {"abcdefgh\r\n"}},
      {"LF right after the limit stays with its line", {"abcdefgh", "\n"}, 8, {"abcdefgh\n"}},
      {"never cut between CR and LF", {"abcdefg\r\nxy"}, 8, {"abcdefg\r\n", "xy"}},
      {"CR LF straddling the limit in a longer line", {"abcdefg\r\nhijklmnopq\n"}, 8,
       {"abcdefg\r\n", "hijklmno", "pq\n"}},
      {"a CR inside an over-long LF line", {"abcdefg\rhijk\n"}, 8, {"abcdefg\r", "hijk\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.reads, c.limit), c.pieces);
  }
}

// The same bytes give the same pieces whether they arrive at once or a byte at a time (without a
// carriage return: one whose line feed comes in a later read is a piece of its own).
TEST(PieceSplitter, ByteAtATimeGivesTheSameLines) {
  const std::string text = "first\n" + std::string(30, 'x') + s_comma + grin + "\nlast\n\npart";
  std::vector<std::string> single_bytes;
  for (char c : text) single_bytes.emplace_back(1, c);
  for (const std::size_t limit : {std::size_t{8}, std::size_t{9}, std::size_t{10}, big}) {
    SCOPED_TRACE(limit);
    const auto at_once = split({text}, limit);
    std::string joined;
    for (const auto& piece : at_once) {
      EXPECT_LE(piece.size(), limit + 2);
      joined += piece;
      // No piece splits a character: each decodes without replacement.
      for (const auto& line : veltrisca::piece_to_lines(piece))
        EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos) << line;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(split(single_bytes, limit), at_once);
  }
}

TEST(PieceSplitter, SixtyFourMegabytesWithoutLineEndsStayBounded) {
  PieceSplitter splitter;
  const std::string chunk(64 * 1024, 'x');
  std::size_t total = 0, count = 0, largest = 0;
  for (int i = 0; i < 1024; ++i) {
    splitter.feed(chunk, [&](std::string piece) {
      total += piece.size();
      largest = std::max(largest, piece.size());
      ++count;
    });
    ASSERT_LE(splitter.pending_size(), big);
  }
  if (auto rest = splitter.finish()) total += rest->size(), ++count;
  EXPECT_EQ(total, 64u * 1024 * 1024);
  EXPECT_EQ(largest, big);
  EXPECT_EQ(count, 64u);
}

}  // namespace

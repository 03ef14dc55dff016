#include "lib/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  std::string bytes;
  std::string text;
  bool valid;
};

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"", "", true},
      {"plain ascii", "plain ascii", true},
      {"\xC8\x99tiin\xC8\x9B\xC4\x83", "\xC8\x99tiin\xC8\x9B\xC4\x83", true},  // știință
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
      {"a\xFFz", "a" + fffd + "z", false},
      {"\xC0\x80", fffd + fffd, false},                  // overlong: two bad bytes
      {"\xE2\x82", fffd, false},                         // truncated at end: one replacement
      {"\xE2\x82x", fffd + "x", false},
      {"\xED\xA0\x80", fffd + fffd + fffd, false},       // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veltrisca::decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(veltrisca::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace

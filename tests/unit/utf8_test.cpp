#include "shell/system/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>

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

#ifdef _WIN32
#include <windows.h>

#include "shell/system/native_text.hpp"

namespace {

// A name Windows allows but no UTF-8 text can hold: shown with U+FFFD, never an exception.
TEST(NativeText, UnpairedSurrogatesShowAsReplacement) {
  EXPECT_EQ(veltrisca::native_to_utf8_lossy(L"res\xD800" L"dir"), "res\xEF\xBF\xBD" "dir");
  EXPECT_EQ(veltrisca::native_to_utf8_lossy(L"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(veltrisca::native_to_utf8_lossy(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");  // a pair
  EXPECT_EQ(veltrisca::path_to_text_lossy(std::filesystem::path(L"C:\\a\xD800\\python.exe")),
            "C:\\a\xEF\xBF\xBD\\python.exe");
  EXPECT_EQ(veltrisca::path_from_utf8("C:\\\xC8\x99").native(), L"C:\\\x0219");
}

TEST(NativeText, EnvironmentVariablesAreReadAsUtf16) {
  const struct {
    const wchar_t* value;  // nullptr: unset
    std::optional<std::string> text;
  } rows[] = {
      {nullptr, std::nullopt},
      {L"", std::string()},
      {L"C:\\Python\\python.exe", std::string("C:\\Python\\python.exe")},
      {L"C:\\\x0219tiin\x021B\x0103", std::string("C:\\\xC8\x99tiin\xC8\x9B\xC4\x83")},
      {L"C:\\bad\xD800", std::nullopt},        // ill-formed: as if unset
      {L"\xDE00tail", std::nullopt},
  };
  for (const auto& row : rows) {
    SetEnvironmentVariableW(L"VELTRISCA_TEST_VALUE", row.value);
    EXPECT_EQ(veltrisca::environment_text("VELTRISCA_TEST_VALUE"), row.text);
  }
  SetEnvironmentVariableW(L"VELTRISCA_TEST_VALUE", nullptr);
}

}  // namespace
#endif

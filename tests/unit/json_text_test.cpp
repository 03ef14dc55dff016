#include "shell/bridge/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using veltrisca::shell::to_json_text;

std::string library_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Texts with nothing to escape take a shortcut; every text must come out as the library writes it.
TEST(JsonText, TextsReadBackAsTheLibraryWritesThem) {
  const std::string texts[] = {
      "",
      "Collecting numpy==1.26.4 (from -r requirements.txt (line 3))",
      " ~`!@#$%^&*()_+-={}[]|:;'<>,.?/",
      "say \"hi\"",
      "C:\\Users\\ana",
      "tab\there",
      std::string("nul\0byte", 8),
      "\x1b[32mgreen\x1b[0m",
      "del\x7f",
      "instalare reușită: 100%",
      "broken \xff\xfe utf-8",
      "\xe2\x82",  // a cut multi-byte sequence
  };
  for (const auto& text : texts) EXPECT_EQ(to_json_text(text), library_text(text)) << text;
}

}  // namespace

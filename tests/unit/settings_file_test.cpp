#include "lib/settings_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct SettingsCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> python;
};

std::string deeply_nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SettingsFile, ReadsOnlyTheLastTopLevelPythonString) {
  using std::nullopt;
  const SettingsCase cases[] = {
      {"plain object", R"({"python":"/p"})", "/p"},
      {"the four JSON whitespace characters around the value",
       " \t\r\n{ \"python\" : \"/p\" }\r\n\t ", "/p"},
      {"form feed is not JSON whitespace", "\f{\"python\":\"/p\"}", nullopt},
      {"no-break space is not JSON whitespace", "{\"python\":\"/p\"}\xC2\xA0", nullopt},
      {"empty file", "", nullopt},
      {"whitespace only", " \n", nullopt},
      {"leading byte-order mark", "\xEF\xBB\xBF{\"python\":\"/p\"}", nullopt},
      {"byte-order mark after whitespace", " \xEF\xBB\xBF{\"python\":\"/p\"}", nullopt},
      {"trailing text", "{\"python\":\"/p\"} x", nullopt},
      {"two values", "{\"python\":\"/p\"}{}", nullopt},
      {"raw NUL after the value hides no trailing text", std::string("{\"python\":\"/p\"}\0x", 17),
       nullopt},
      {"raw NUL at the end", std::string("{\"python\":\"/p\"}\0", 16), nullopt},
      {"comment", "{\"python\":\"/p\"} // note", nullopt},
      {"trailing comma", "{\"python\":\"/p\",}", nullopt},
      {"top-level array", R"(["/p"])", nullopt},
      {"top-level string", R"("/p")", nullopt},
      {"python is null", R"({"python":null})", nullopt},
      {"python is a boolean", R"({"python":true})", nullopt},
      {"python is an array", R"({"python":["/p"]})", nullopt},
      {"python is an object", R"({"python":{"python":"/p"}})", nullopt},
      {"no python member", R"({"interpreter":"/p"})", nullopt},
      {"member names are case-sensitive", R"({"Python":"/p"})", nullopt},
      {"python only below the top level", R"({"a":{"python":"/n"},"b":[{"python":"/m"}]})",
       nullopt},
      {"nested python before the top-level one", R"({"a":{"python":"/n"},"python":"/p"})", "/p"},
      {"nested python after the top-level one", R"({"python":"/p","a":{"python":"/n"}})", "/p"},
      {"duplicates: last string wins", R"({"python":"/a","python":"/b"})", "/b"},
      {"duplicates: a later number hides an earlier string", R"({"python":"/a","python":1})",
       nullopt},
      {"duplicates: a later object hides an earlier string", R"({"python":"/a","python":{}})",
       nullopt},
      {"duplicates: a later string replaces a number", R"({"python":1,"python":"/b"})", "/b"},
      {"escaped member name", R"({"pyth\u006fn":"/p"})", "/p"},
      {"escapes in the value", R"({"python":"C:\\py\/\u00e9\ud83d\ude00"})",
       "C:\\py/\xC3\xA9\xF0\x9F\x98\x80"},
      {"invalid UTF-8 in the value", "{\"python\":\"/p\xFF\"}", nullopt},
      {"invalid UTF-8 in an ignored member", "{\"python\":\"/p\",\"x\":\"\xC0\x80\"}", nullopt},
      {"UTF-8-encoded surrogate", "{\"python\":\"/p\",\"x\":\"\xED\xA0\x80\"}", nullopt},
      {"unescaped control character", "{\"python\":\"/p\x01\"}", nullopt},
      {"number beyond double range in an ignored member",
       R"({"x":1e999,"python":"/p","y":[-1E+400]})", "/p"},
      {"number beyond double range as the python member", R"({"python":"/p","python":1e999})",
       nullopt},
      {"number beyond double range, then trailing text", R"({"python":"/p","x":1e999} x)", nullopt},
      {"deep nesting in an ignored member",
       "{\"x\":" + deeply_nested(20000) + ",\"python\":\"/p\"}", "/p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veltrisca::parse_settings_python(c.bytes), c.python) << c.name;
  }
}

}  // namespace

#include "lib/settings_file.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

struct SettingsCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> python;
};

std::string deeply_nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `count` copies of `item`, comma-separated.
std::string repeated(const std::string& item, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  return out;
}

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
      {"192 KB of numbers beyond double range beside the python member",
       "{\"python\":\"/p\",\"x\":[" + repeated("1e999", 32 * 1024) + "]}", "/p"},
      {"integer of 400 digits in an ignored member",
       "{\"x\":" + std::string(400, '9') + ",\"python\":\"/p\"}", "/p"},
      {"number-like text in strings is left alone", R"({"1e999":"-0.5e+3","python":"1e999"})",
       "1e999"},
      {"escaped quote before a number-like text", R"({"x":"\" 1e999","python":"/p"})", "/p"},
      {"leading zero", R"({"x":01,"python":"/p"})", nullopt},
      {"leading zero beyond double range", R"({"x":01e999,"python":"/p"})", nullopt},
      {"plus sign", R"({"x":+1,"python":"/p"})", nullopt},
      {"fraction without digits", R"({"x":1.,"python":"/p"})", nullopt},
      {"exponent without digits", R"({"x":1e,"python":"/p"})", nullopt},
      {"minus alone", R"({"x":-,"python":"/p"})", nullopt},
      {"two numbers without a comma", R"({"x":[1e999-1],"python":"/p"})", nullopt},
      {"a second exponent after one beyond double range", R"({"python":"/p","x":-1E901e99})",
       nullopt},
      {"number glued to a literal", R"({"x":[1true],"python":"/p"})", nullopt},
      {"deep nesting in an ignored member",
       "{\"x\":" + deeply_nested(20000) + ",\"python\":\"/p\"}", "/p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(veltrisca::parse_settings_python(c.bytes), c.python) << c.name;
  }
}

#ifndef _WIN32
// The file kinds below (FIFOs, devices, sockets, modes) are POSIX ones.

// A fresh temporary folder, removed with what it holds.
class TempFolder {
 public:
  TempFolder() {
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("veltrisca-settings-" + std::to_string(std::random_device()()) + "-" +
             std::to_string(++count));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A valid settings file padded with spaces to exactly `size` bytes.
std::string settings_of_size(std::size_t size) {
  std::string bytes = R"({"python":"/p"})";
  bytes.resize(size, ' ');
  return bytes;
}

struct FileCase {
  const char* name;
  // Puts something at the given path.
  std::function<void(const std::filesystem::path&)> make;
  std::optional<std::string> python;
};

// Only a regular file of at most 1 MiB is read. A FIFO without a writer or a device must give
// nothing at once rather than block the launch or fill its memory.
TEST(SettingsFile, ReadsOnlyASmallRegularFile) {
  namespace fs = std::filesystem;
  using std::nullopt;
  constexpr std::size_t limit = veltrisca::settings_file_max_bytes;
  static_assert(limit == 1024 * 1024);
  const FileCase cases[] = {
      {"regular file", [](const fs::path& p) { write_file(p, R"({"python":"/p"})"); }, "/p"},
      {"missing file", [](const fs::path&) {}, nullopt},
      {"exactly 1 MiB", [](const fs::path& p) { write_file(p, settings_of_size(limit)); }, "/p"},
      {"1 MiB and one byte", [](const fs::path& p) { write_file(p, settings_of_size(limit + 1)); },
       nullopt},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, nullopt},
#ifndef _WIN32  // links, FIFOs, devices and sockets as POSIX has them
      {"link to a regular file is followed",
       [](const fs::path& p) {
         write_file(p.parent_path() / "real.json", R"({"python":"/p"})");
         fs::create_symlink("real.json", p);
       },
       "/p"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere.json", p); }, nullopt},
      {"FIFO without a writer",
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); },
       nullopt},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, nullopt},
      {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, nullopt},
      {"socket",
       [](const fs::path& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);  // the socket file stays
       },
       nullopt},
      {"unreadable file",
       [](const fs::path& p) {
         write_file(p, R"({"python":"/p"})");
         fs::permissions(p, fs::perms::none);
       },
       // root reads it anyway
       geteuid() == 0 ? std::optional<std::string>("/p") : nullopt},
#endif
  };
  for (const auto& c : cases) {
    const TempFolder folder;
    const fs::path file = folder.path() / "env.json";
    c.make(file);
    EXPECT_EQ(veltrisca::read_settings_python(file), c.python) << c.name;
  }
}
#endif

}  // namespace

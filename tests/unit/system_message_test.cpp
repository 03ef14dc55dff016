#include "shell/system/system_message.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include "shell/processes/child_process.hpp"

namespace {

namespace fs = std::filesystem;

// A legacy single-byte locale. glibc has no Romanian messages, so its Hungarian ones (a
// language of Romania, with diacritics that ISO-8859-2 holds) are asked for through LANGUAGE.
constexpr const char* legacy_locale = "ro_RO.ISO-8859-2";

// Generated into a private folder with Debian's localedef when the system does not have it.
bool enter_legacy_locale(const fs::path& scratch) {
  if (std::setlocale(LC_ALL, legacy_locale) != nullptr) return true;
  const std::string command = "localedef -i ro_RO -f ISO-8859-2 '" +
                              (scratch / legacy_locale).native() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  ::setenv("LOCPATH", scratch.c_str(), 1);
  return std::setlocale(LC_ALL, legacy_locale) != nullptr;
}

TEST(SystemMessage, LegacyLocaleMessagesArriveAsUtf8) {
  if (!fs::exists("/usr/share/locale/hu/LC_MESSAGES/libc.mo"))
    GTEST_SKIP() << "glibc's message translations (libc-l10n) are not installed";
  const fs::path scratch = fs::temp_directory_path() / ("veltrisca-locale-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  if (!enter_legacy_locale(scratch)) {
    fs::remove_all(scratch);
    GTEST_SKIP() << legacy_locale << " could not be generated (localedef from Debian's locales)";
  }
  ::setenv("LANGUAGE", "hu", 1);

  const std::string expected = "Nincs ilyen f\xC3\xA1jl vagy k\xC3\xB6nyvt\xC3\xA1r (os error 2)";
  const std::string direct = veltrisca::shell::os_error_text(ENOENT);
  boost::asio::io_context io;
  const auto spawned = veltrisca::shell::spawn({"/nonexistent/veltrisca", {}, {}}, io.get_executor());

  ::unsetenv("LANGUAGE");
  ::unsetenv("LOCPATH");
  std::setlocale(LC_ALL, "C");
  fs::remove_all(scratch);

  EXPECT_EQ(direct, expected);
  ASSERT_FALSE(spawned.has_value());
  EXPECT_EQ(spawned.error(), expected);
}

TEST(SystemMessage, UnderTheCLocaleMessagesAreTheSystemsOwn) {
  EXPECT_EQ(veltrisca::shell::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(veltrisca::shell::os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace

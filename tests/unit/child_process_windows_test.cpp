// The child-process facility on Windows, with the test program built beside this suite: exit
// codes, arguments, spawn failures, program search, inheritance, consoles. What every platform
// does is in child_process_test.cpp.
#include "shell/processes/child_process.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_programs.hpp"
#include "child_test_support.hpp"
#include "shell/system/native_text.hpp"
#include "shell/processes/output_pieces.hpp"
#include "shell/system/path_service.hpp"
#include "shell/system/system_message.hpp"

namespace {

namespace fs = std::filesystem;
using namespace veltrisca::shell;
using namespace child_test;

// Beside this suite's executable (the shell's resource folder, which this also checks).
fs::path helper_path() { return *resource_dir() / VELTRISCA_CHILD_HELPER; }
std::string helper() { return veltrisca::native_to_utf8_lossy(helper_path().native()); }

Command helper_command(std::vector<std::string> args, fs::path working_dir = {}) {
  return {helper(), std::move(args), std::move(working_dir)};
}

std::vector<std::string> nul_separated(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

// A file or folder in the current folder, removed before and after the test.
class CurrentFolderFile {
 public:
  explicit CurrentFolderFile(const char* name) : path_(fs::current_path() / name) { remove(); }
  ~CurrentFolderFile() { remove(); }
  const fs::path& path() const { return path_; }

 private:
  void remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path path_;
};

// PATH as the test sets it for one block, restored afterwards.
class PathVariable {
 public:
  explicit PathVariable(const std::wstring& value) {
    wchar_t saved[32768];
    const DWORD length = GetEnvironmentVariableW(L"PATH", saved, 32768);
    if (length > 0 && length < 32768) saved_ = std::wstring(saved, length);
    SetEnvironmentVariableW(L"PATH", value.c_str());
  }
  ~PathVariable() { SetEnvironmentVariableW(L"PATH", saved_ ? saved_->c_str() : nullptr); }

 private:
  std::optional<std::wstring> saved_;
};

TEST(ChildProcessWindows, PiecesArriveCutAfterLineFeedOrCarriageReturn) {
  const auto out = run(helper_command({"out", "one\\r\\ntwo\\n50%\\rtail"}));
  EXPECT_EQ(pieces(out.events),
            (std::vector<Piece>{{StreamKind::out, "one\r\n"}, {StreamKind::out, "two\n"},
                                {StreamKind::out, "50%\r"}, {StreamKind::out, "tail"}}));
  EXPECT_EQ(termination(out.events).code, 0);
  const auto err = run(helper_command({"err", "err\\n"}));
  EXPECT_EQ(pieces(err.events), (std::vector<Piece>{{StreamKind::err, "err\n"}}));
}

TEST(ChildProcessWindows, ExitCodeIsAlwaysThereAndSignedAndThereIsNoSignal) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0},
      {"1", 1},
      {"255", 255},
      {"256", 256},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},
      {"3221225477", -1073741819},  // 0xC0000005, an access violation
      {"4294967295", -1},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    const auto record = termination(run(helper_command({"exit", code})).events);
    EXPECT_EQ(record.code, expected);
    EXPECT_EQ(record.signal, std::nullopt);
  }
}

// The child's C runtime must read back exactly the strings given.
TEST(ChildProcessWindows, ArgumentsArriveExactlyAsGiven) {
  const std::vector<std::string> args = {
      "plain",       "with space",      "",           "tab\there",    "quote\"inside",
      "\"",          "\"\"",            "back\\slash", "trailing\\",   "trailing space \\",
      "\\\\server\\share", "a\\\"b",    "a\\\\\"b",   "ends with two\\\\", "\\",
      "-x=\"y z\"",  "%PATH%",          "*?<>|",      "new\nline",    "caret^&",
      "\xC8\x99tiin\xC8\x9B\xC4\x83", "\xF0\x9F\x98\x80 grin",
  };
  std::vector<std::string> command = {"argv"};
  command.insert(command.end(), args.begin(), args.end());
  const auto outcome = run(helper_command(command));
  EXPECT_EQ(nul_separated(stdout_text(outcome.events)), args);
  EXPECT_EQ(termination(outcome.events).code, 0);
}

TEST(ChildProcessWindows, SpawnFailuresAreReportedAsText) {
  TempDir scratch;
  const fs::path not_a_program = scratch.path() / "notes.txt";
  std::ofstream(not_a_program) << "not a program";
  struct Case {
    Command command;
    std::string text;
  };
  const Case cases[] = {
      {{"veltrisca-no-such-program", {}, {}}, "program not found"},
      {{scratch.text() + "\\missing.exe", {}, {}}, os_error_text(ERROR_FILE_NOT_FOUND)},
      {{scratch.text() + "\\no-folder\\missing.exe", {}, {}}, os_error_text(ERROR_PATH_NOT_FOUND)},
      {{veltrisca::native_to_utf8_lossy(not_a_program.native()), {}, {}},
       os_error_text(ERROR_BAD_EXE_FORMAT)},
      {helper_command({"out", "ran"}, scratch.path() / "missing"), os_error_text(ERROR_FILE_NOT_FOUND)},
      {helper_command({"out", "ran"}, not_a_program), os_error_text(ERROR_DIRECTORY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.program);
    boost::asio::io_context io;
    const auto spawned = spawn(c.command, io.get_executor());
    ASSERT_FALSE(spawned.has_value());
    EXPECT_EQ(spawned.error(), c.text);
  }
  EXPECT_TRUE(os_error_text(ERROR_FILE_NOT_FOUND).ends_with(" (os error 2)"));
}

// A bare name is found through PATH only, as "name.exe" and then as written; a program of that
// name in the current folder (here also the launcher's own), in a relative PATH entry or in an
// App Execution Alias folder is never taken.
TEST(ChildProcessWindows, BareNamesAreSearchedInPathOnly) {
  TempDir bin("bin");
  fs::copy_file(helper_path(), bin.path() / "veltrisca-helper.exe");
  fs::copy_file(helper_path(), bin.path() / "no-extension");
  // Were the bare name tried first, this file (not a program) would be run and fail.
  fs::copy_file(helper_path(), bin.path() / "exe-first.exe");
  std::ofstream(bin.path() / "exe-first") << "not a program";
  TempDir local("local");
  const fs::path aliases = local.path() / "Microsoft" / "WindowsApps";
  fs::create_directories(aliases);
  fs::copy_file(helper_path(), aliases / "veltrisca-alias.exe");
  // In the current folder, and in a folder under it named relatively in PATH.
  const CurrentFolderFile planted("veltrisca-planted.exe");
  const CurrentFolderFile relative_bin("veltrisca-relative-bin");
  fs::create_directories(relative_bin.path());
  fs::copy_file(helper_path(), planted.path());
  fs::copy_file(helper_path(), relative_bin.path() / "veltrisca-relative.exe");

  struct Row {
    std::wstring path;
    std::string name;
    bool found;
  };
  const Row rows[] = {
      {L"C:\veltrisca-nowhere;;" + bin.path().native(), "veltrisca-helper", true},
      {bin.path().native(), "veltrisca-helper.exe", true},
      {bin.path().native(), "no-extension", true},
      {bin.path().native(), "exe-first", true},
      {L"\"" + bin.path().native() + L"\"", "veltrisca-helper", true},
      {L".;" + bin.path().native(), "veltrisca-planted", false},
      {L"veltrisca-relative-bin", "veltrisca-relative", false},
      {aliases.native() + L";" + bin.path().native(), "veltrisca-alias", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + " in " + veltrisca::native_to_utf8_lossy(row.path));
    PathVariable path(row.path);
    boost::asio::io_context io;
    if (row.found) {
      EXPECT_EQ(stdout_text(run({row.name, {"out", "found"}, {}}).events), "found");
    } else {
      const auto spawned = spawn({row.name, {"out", "ran"}, {}}, io.get_executor());
      EXPECT_EQ(spawned.has_value() ? "started" : spawned.error(), "program not found");
    }
  }
}

// What a child started without the facility's handle list reports for `handle`.
std::string probe_with_plain_inheritance(HANDLE handle) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inheritable, 0)) return "no pipe";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  std::wstring line = L"\"" + helper_path().native() + L"\" handle " +
                      std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
  PROCESS_INFORMATION started{};
  const bool ok = CreateProcessW(helper_path().c_str(), line.data(), nullptr,
                                 nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                                 &started);
  CloseHandle(write);
  std::string answer;
  char buffer[64];
  DWORD count = 0;
  while (ok && ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0)
    answer.append(buffer, count);
  CloseHandle(read);
  if (ok) {
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  }
  return ok ? answer : "not started";
}

// An inheritable handle of the launcher must not reach the child: only the three pipe ends are
// listed for inheritance. Many handles are opened first, so that the value tested lies above
// those the child opens for itself.
TEST(ChildProcessWindows, ChildInheritsOnlyItsThreeStandardStreams) {
  std::vector<HANDLE> filler;
  for (int i = 0; i < 400; ++i) filler.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE leaky = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(leaky, nullptr);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(leaky));

  const auto outcome = run(helper_command({"handle", value}));
  const std::string control = probe_with_plain_inheritance(leaky);

  CloseHandle(leaky);
  for (HANDLE h : filler) CloseHandle(h);
  EXPECT_EQ(stdout_text(outcome.events), "invalid");
  EXPECT_EQ(control, "valid") << "the probe cannot see an inherited handle";
}

// Under Wine a console child reports no console window whether or not it was asked for one, so
// this can only show that the facility's child has none, not that CREATE_NO_WINDOW made it so.
TEST(ChildProcessWindows, ChildHasNoConsoleWindow) {
  EXPECT_EQ(stdout_text(run(helper_command({"console"})).events), "no console");
}

}  // namespace

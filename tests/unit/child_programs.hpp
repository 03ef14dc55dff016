#pragma once
// The programs the child-process tests start, one implementation per platform: the shell
// scripts in tests/fixtures on POSIX (child_programs_posix.cpp), the modes of child_helper.exe on
// Windows (child_programs_windows.cpp). The tests of what both platforms must do are written once
// against these (child_process_test.cpp).
#include <cstddef>
#include <filesystem>
#include <string>

#include "shell/processes/child_process.hpp"

namespace child_test {

// A folder of its own under the temporary folder, removed with everything in it. `name` may be
// any UTF-8.
class TempDir {
 public:
  explicit TempDir(const std::string& name = "child");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string text() const;  // as UTF-8

 private:
  std::filesystem::path path_;
};

using veltrisca::shell::Command;

// `count` numbered lines of 68 bytes ("%07d %060d\n") on standard output.
Command prints_lines(int count);
// `count` bytes "x" on standard output, without a line end.
Command prints_bytes(std::size_t count);
// Prints its working folder and a line feed; named by a relative path (with a separator), so that
// it is taken from the launcher's folder, and started in `folder`.
Command prints_working_folder(const std::filesystem::path& folder);
// Reads standard input to its end, then prints "input closed\n" and exits with code 3.
Command reports_after_input();
// Leaves a process behind that holds the output pipes (its id in `dir`/pid), prints "last line\n"
// and "partial" and exits with `code`. The process writes 1 MB to the pipes once `dir`/go exists
// (or after about 20 s), then creates `dir`/done.
Command exits_leaving_writer(int code, const TempDir& dir);

bool process_running(int pid);

}  // namespace child_test

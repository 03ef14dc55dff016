#include "child_programs.hpp"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "shell/system/native_text.hpp"

namespace child_test {
namespace {

namespace fs = std::filesystem;
const fs::path fixtures = VELTRISCA_FIXTURES;

std::string fixture(const char* name) { return (fixtures / name).native(); }

}  // namespace

TempDir::TempDir(const std::string& name) {
  static int count = 0;
  path_ = fs::temp_directory_path() /
          veltrisca::path_from_utf8("veltrisca-" + name + "-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(++count));
  fs::create_directories(path_);
  path_ = fs::canonical(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::text() const { return veltrisca::native_to_utf8_lossy(path_.native()); }

Command prints_lines(int count) { return {fixture("many_lines.sh"), {std::to_string(count)}, {}}; }

Command prints_bytes(std::size_t count) {
  return {fixture("bytes_without_line_ends.sh"), {std::to_string(count)}, {}};
}

Command prints_working_folder(const fs::path& folder) {
  return {fs::relative(fixtures / "print_cwd.sh", fs::current_path()).native(), {}, folder};
}

Command reports_after_input() { return {fixture("report_after_input.sh"), {}, {}}; }

Command exits_leaving_writer(int code, const TempDir& dir) {
  return {fixture("exit_leaving_writer.sh"), {std::to_string(code), dir.text()}, {}};
}

bool process_running(int pid) { return ::kill(pid, 0) == 0; }

}  // namespace child_test

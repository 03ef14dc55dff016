#include "child_programs.hpp"

#include <windows.h>

#include <string>

#include "shell/system/native_text.hpp"
#include "shell/system/path_service.hpp"

namespace child_test {
namespace {

namespace fs = std::filesystem;

// Beside the suite's executable (the shell's resource folder).
fs::path helper_path() { return *veltrisca::shell::resource_dir() / VELTRISCA_CHILD_HELPER; }

Command helper_command(std::vector<std::string> args, fs::path working_dir = {}) {
  return {veltrisca::native_to_utf8_lossy(helper_path().native()), std::move(args),
          std::move(working_dir)};
}

}  // namespace

TempDir::TempDir(const std::string& name) {
  static int count = 0;
  path_ = fs::temp_directory_path() /
          veltrisca::path_from_utf8("veltrisca-" + name + "-" +
                                    std::to_string(::GetCurrentProcessId()) + "-" +
                                    std::to_string(++count));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::text() const { return veltrisca::native_to_utf8_lossy(path_.native()); }

Command prints_lines(int count) { return helper_command({"lines", std::to_string(count)}); }

Command prints_bytes(std::size_t count) { return helper_command({"bytes", std::to_string(count)}); }

Command prints_working_folder(const fs::path& folder) {
  const auto relative = fs::path(L".") / fs::relative(helper_path(), fs::current_path());
  return {veltrisca::native_to_utf8_lossy(relative.native()), {"cwd"}, folder};
}

Command reports_after_input() { return helper_command({"read-stdin"}); }

Command exits_leaving_writer(int code, const TempDir& dir) {
  return helper_command({"leave-writer", std::to_string(code), dir.text()});
}

bool process_running(int pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

}  // namespace child_test

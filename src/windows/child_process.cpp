// Child processes on Windows, started with CreateProcessW: no console window, piped standard
// streams, and only those three pipe ends inherited (an explicit handle list), so no other
// handle of the launcher leaks into the child. UTF-16 at every system call.
#include <windows.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/system/native_text.hpp"
#include "shell/processes/child_process.hpp"
#include "shell/processes/child_process_events.hpp"
#include "shell/processes/child_process_relay.hpp"
#include "windows/program_search.hpp"
#include "windows/unique_handle.hpp"
#include "windows/webview2_overrides.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca::shell {
using windows::UniqueHandle;
namespace {

namespace fs = std::filesystem;

std::string last_error_text() { return os_error_text(static_cast<int>(::GetLastError())); }

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// Neither end is inheritable; the child's end is made so just before it is listed for the child.
std::expected<Pipe, std::string> make_pipe(bool child_reads) {
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_error_text());
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  const HANDLE child_end = child_reads ? read : write;
  if (!::SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return std::unexpected(last_error_text());
  return pipe;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it is empty or
// holds white space or a quote; inside quotes, backslashes are doubled where a quote follows them
// (an escaped one, or the closing one) and a quote is escaped.
void append_argument(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The program's own name comes first and is read without escapes: quoted whole.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& arg : args) {
    line += L' ';
    append_argument(line, path_from_utf8(arg).native());
  }
  return line;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare name is looked for in the folders of PATH only (program_search.hpp): never in the
// current folder or the launcher's, where a planted program would win.
std::optional<std::wstring> search_path(const std::wstring& name) {
  std::wstring path(256, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  const auto names = program_file_names(name);
  for (std::wstring folder : program_search_folders(path)) {
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (const auto& file_name : names) {
      const std::wstring candidate = folder + file_name;
      if (is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<std::size_t, std::string> read_some(HANDLE pipe, char* data, std::size_t size) {
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(pipe, data, static_cast<DWORD>(size), &count, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE) return 0;  // every writer has closed its end
      return std::unexpected(os_error_text(static_cast<int>(error)));
    }
    if (count > 0) return count;  // an empty write reads as 0 bytes: not the end
  }
}

// The exit code is always there; one of 2^31 or more reads as negative.
ChildEvent exit_record(HANDLE process) {
  UniqueHandle owned(process);
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process, &code))
    return ErrorEvent{last_error_text()};
  return Terminated{static_cast<std::int32_t>(code), std::nullopt};
}

class AttributeList {
 public:
  explicit AttributeList(std::vector<HANDLE> inherited) : inherited_(std::move(inherited)) {}
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }

  // Fails with the system's error text.
  std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, std::string> make() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size))
      return std::unexpected(last_error_text());
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited_.data(), inherited_.size() * sizeof(HANDLE),
                                     nullptr, nullptr))
      return std::unexpected(last_error_text());
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }
  std::vector<HANDLE> inherited_;  // must outlive the list
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

}  // namespace

namespace detail {
struct ChildState {
  int pid = -1;
  UniqueHandle stdin_write;
};
}  // namespace detail

int ChildHandle::pid() const { return state_ ? state_->pid : -1; }

std::expected<Spawned, std::string> spawn(const Command& command,
                                          boost::asio::any_io_executor executor) {
  const std::wstring given = path_from_utf8(command.program).native();
  const bool bare = given.find_first_of(L"\\/:") == std::wstring::npos;
  std::wstring program;
  if (bare) {
    auto found = search_path(given);
    if (!found) return std::unexpected(std::string("program not found"));
    program = std::move(*found);
  } else {
    // Relative to the launcher's folder, as the path resolvers tested it, not to working_dir.
    std::error_code error;
    program = fs::absolute(fs::path(given), error).native();
    if (error) return std::unexpected(os_error_text(error.value()));
  }
  // Checked first so that the failure names the folder's problem and no process is started.
  const std::wstring working_dir = command.working_dir.native();
  if (!working_dir.empty()) {
    const DWORD attributes = ::GetFileAttributesW(working_dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error_text());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(os_error_text(ERROR_DIRECTORY));
  }

  auto in = make_pipe(true);
  if (!in) return std::unexpected(in.error());
  auto out = make_pipe(false);
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe(false);
  if (!err) return std::unexpected(err.error());

  AttributeList attributes({in->read.get(), out->write.get(), err->write.get()});
  auto list = attributes.make();
  if (!list) return std::unexpected(list.error());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in->read.get();
  startup.StartupInfo.hStdOutput = out->write.get();
  startup.StartupInfo.hStdError = err->write.get();
  startup.lpAttributeList = *list;

  auto [events, feed] = detail::make_event_stream(std::move(executor), 2);
  detail::StartGate<HANDLE> gate;
  try {
    const auto reader = [](UniqueHandle pipe) {
      return [pipe = std::move(pipe)](char* data, std::size_t size) {
        return read_some(pipe.get(), data, size);
      };
    };
    auto out_relay = std::make_shared<detail::OutputRelay>(StreamKind::out);
    auto err_relay = std::make_shared<detail::OutputRelay>(StreamKind::err);
    detail::start_reader(gate, feed, out_relay, reader(std::move(out->read)));
    detail::start_reader(gate, feed, err_relay, reader(std::move(err->read)));
    detail::start_waiter(gate, feed, {out_relay, err_relay},
                         [](HANDLE process) { return exit_record(process); });
  } catch (const std::system_error& failure) {
    return std::unexpected(os_error_text(failure.code().value()));
  }

  std::wstring line = command_line(program, command.args);
  PROCESS_INFORMATION started{};
  // The environment is the launcher's as it started, unchanged: with the WebView2 overrides it
  // keeps from the runtime (webview2_overrides.hpp).
  const wchar_t* environment = child_environment();
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
                            (environment ? CREATE_UNICODE_ENVIRONMENT : 0),
                        const_cast<wchar_t*>(environment),
                        working_dir.empty() ? nullptr : working_dir.c_str(),
                        &startup.StartupInfo, &started)) {
    return std::unexpected(last_error_text());
  }
  ::CloseHandle(started.hThread);
  gate.open(started.hProcess);  // the waiter owns the process handle from here
  // The child's ends of the pipes close here, when `in`, `out` and `err` go out of scope, so the
  // readers see end of stream once the child (and anything it passed them to) has closed them.
  return Spawned{std::move(events),
                 ChildHandle(std::make_shared<detail::ChildState>(detail::ChildState{
                     static_cast<int>(started.dwProcessId), std::move(in->write)}))};
}

}  // namespace veltrisca::shell

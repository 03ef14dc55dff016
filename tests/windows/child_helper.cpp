// The program the Windows child-process tests start (built in the same tree, never a script).
// Its first argument picks what it does:
//   out TEXT / err TEXT   write TEXT (with \n and \r written as escapes) to standard output / error
//   exit N                exit with code N (0 .. 4294967295)
//   argv ARGS...          write each following argument as UTF-8, each followed by a NUL byte
//   handle N              write "valid" or "invalid": whether handle value N is open in this process
//   console               write "console" or "no console": whether this process has a console window
//   bytes N               write N bytes "x" without a line end
//   lines N               write N numbered lines of 68 bytes
//   cwd                   write the current folder and a line feed
//   read-stdin            read standard input to its end, write "input closed\n", exit with 3
//   leave-writer N DIR    start a copy of itself that holds the output pipes (wait-then-write DIR),
//                         write its process id to DIR\pid, write "last line\n" and "partial",
//                         exit with N
//   wait-then-write DIR   wait for DIR\go (about 20 s at most), write 1 MB of "y", create DIR\done
//   window                create and destroy a window (the control of the executable's no-window
//                         probe)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void write(DWORD which, const std::string& bytes) {
  const HANDLE stream = GetStdHandle(which);
  std::size_t at = 0;
  while (at < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 16));
    if (!WriteFile(stream, bytes.data() + at, chunk, &written, nullptr)) std::exit(90);
    at += written;
  }
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += text[++i] == 'n' ? '\n' : '\r';
    } else {
      out += text[i];
    }
  }
  return out;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int leave_writer(const wchar_t* code, const std::wstring& dir) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" wait-then-write \"" + dir + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &started))
    return 91;
  FILE* pid = _wfopen((dir + L"\\pid").c_str(), L"w");
  std::fprintf(pid, "%lu", started.dwProcessId);
  std::fclose(pid);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  write(STD_OUTPUT_HANDLE, "last line\n");
  write(STD_OUTPUT_HANDLE, "partial");
  return static_cast<int>(wcstoul(code, nullptr, 10));
}

int wait_then_write(const std::wstring& dir) {
  for (int i = 0; i < 2000 && !exists(dir + L"\\go"); ++i) Sleep(10);
  write(STD_OUTPUT_HANDLE, std::string(1000000, 'y'));
  CloseHandle(CreateFileW((dir + L"\\done").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  const std::wstring mode = argv[1];
  if (mode == L"out" && argc == 3) write(STD_OUTPUT_HANDLE, unescape(utf8(argv[2])));
  else if (mode == L"err" && argc == 3) write(STD_ERROR_HANDLE, unescape(utf8(argv[2])));
  else if (mode == L"exit" && argc == 3) ExitProcess(static_cast<UINT>(wcstoul(argv[2], nullptr, 10)));
  else if (mode == L"argv") {
    for (int i = 2; i < argc; ++i) write(STD_OUTPUT_HANDLE, utf8(argv[i]) + '\0');
  } else if (mode == L"handle" && argc == 3) {
    const auto value = static_cast<std::uintptr_t>(_wcstoui64(argv[2], nullptr, 10));
    DWORD flags = 0;
    const bool valid = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags);
    write(STD_OUTPUT_HANDLE, valid ? "valid" : "invalid");
  } else if (mode == L"console") {
    write(STD_OUTPUT_HANDLE, GetConsoleWindow() != nullptr ? "console" : "no console");
  } else if (mode == L"bytes" && argc == 3) {
    unsigned long long left = _wcstoui64(argv[2], nullptr, 10);
    const std::string chunk(1 << 16, 'x');
    for (; left >= chunk.size(); left -= chunk.size()) write(STD_OUTPUT_HANDLE, chunk);
    write(STD_OUTPUT_HANDLE, chunk.substr(0, left));
  } else if (mode == L"lines" && argc == 3) {
    const unsigned long count = wcstoul(argv[2], nullptr, 10);
    std::string text;
    char line[80];
    for (unsigned long i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "%07lu %060lu\n", i, i);
      text += line;
      if (text.size() > (1 << 16)) write(STD_OUTPUT_HANDLE, std::exchange(text, {}));
    }
    write(STD_OUTPUT_HANDLE, text);
  } else if (mode == L"cwd") {
    wchar_t folder[32768];
    GetCurrentDirectoryW(32768, folder);
    write(STD_OUTPUT_HANDLE, utf8(folder) + "\n");
  } else if (mode == L"read-stdin") {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
           count > 0) {
    }
    write(STD_OUTPUT_HANDLE, "input closed\n");
    return 3;
  } else if (mode == L"leave-writer" && argc == 4) {
    return leave_writer(argv[2], argv[3]);
  } else if (mode == L"wait-then-write" && argc == 3) {
    return wait_then_write(argv[2]);
  } else if (mode == L"window") {
    const HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                        100, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) DestroyWindow(window);
  } else {
    return 64;
  }
  return 0;
}

// A stand-in python.exe for the launcher's companion scripts under Wine: the "script" it is
// given (wizard.py, web.py) is a JSON list of steps to play, so a test writes what the installer
// or the web UI does. Each start is recorded in python-runs.log of the stand-in's channel
// folder (VELTRISCA_STANDIN), with its arguments, and what it inherited of the variables tests
// set (python-environments.log).
//   {"out": TEXT} / {"err": TEXT}   bytes (UTF-8) to standard output / error, no line end added
//   {"out_repeat": TEXT, "times": N} TEXT written N times
//   {"numbered_lines": PREFIX, "count": N, "width": W}
//                                    N lines PREFIX<i>, each padded with '.' to W bytes before
//                                    its line feed; the bytes written so far are kept in the
//                                    channel's "progress" file, after every 64 KiB
//   {"sleep": MS}
//   {"wait_for_file": NAME}          until NAME exists in the channel folder
//   {"listen": PORT}                 a listener on 127.0.0.1:PORT, kept open
//   {"exit": STATUS}
//   {"mark": NAME}                   the wall-clock time (seconds since 1970) written to NAME in
//                                    the channel folder, for the benchmark
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "utf16.hpp"

namespace {

using standin::narrow;
using standin::wide;

std::wstring channel() {
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"VELTRISCA_STANDIN", buffer, 32768);
  return length == 0 || length >= 32768 ? std::wstring() : std::wstring(buffer, length);
}

void write(DWORD which, const std::string& bytes) {
  const HANDLE out = ::GetStdHandle(which);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(out, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring folder = channel();
  if (argc < 2) return 2;
  {
    nlohmann::json run = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
      const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
      std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
      ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
      run.push_back(arg);
    }
    std::ofstream(std::filesystem::path(folder + L"\\python-runs.log"), std::ios::app)
        << run.dump() << "\n";
  }
  {
    // What it inherited of the variables a test names (python-environments.log, a line a run):
    // every WEBVIEW2_ one and VELTRISCA_STANDIN_MARK.
    nlohmann::json seen = nlohmann::json::object();
    wchar_t* const block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring text(entry);
      const auto equals = text.find(L'=', 1);
      if (equals == std::wstring::npos) continue;
      std::wstring name = text.substr(0, equals);
      for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
      if (name.rfind(L"WEBVIEW2_", 0) != 0 && name != L"VELTRISCA_STANDIN_MARK") continue;
      seen[narrow(name)] = narrow(text.substr(equals + 1));
    }
    if (block) ::FreeEnvironmentStringsW(block);
    std::ofstream(std::filesystem::path(folder + L"\\python-environments.log"), std::ios::app)
        << seen.dump() << "\n";
  }
  std::ifstream file{std::filesystem::path(argv[1])};
  std::stringstream text;
  text << file.rdbuf();
  const auto steps = nlohmann::json::parse(text.str(), nullptr, false);
  if (!steps.is_array()) return 3;
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  for (const auto& step : steps) {
    if (step.contains("out")) write(STD_OUTPUT_HANDLE, step["out"].get<std::string>());
    if (step.contains("err")) write(STD_ERROR_HANDLE, step["err"].get<std::string>());
    if (step.contains("out_repeat")) {
      const std::string piece = step["out_repeat"].get<std::string>();
      for (long long i = 0, n = step.value("times", 1LL); i < n; ++i) write(STD_OUTPUT_HANDLE, piece);
    }
    if (step.contains("numbered_lines")) {
      const std::string prefix = step["numbered_lines"].get<std::string>();
      const long long count = step.value("count", 0LL);
      const std::size_t width = step.value("width", 100u);
      const std::wstring progress = folder + L"\\progress";
      std::string chunk;
      long long written = 0;
      for (long long i = 0; i < count; ++i) {
        std::string line = prefix + std::to_string(i);
        if (line.size() < width) line.append(width - line.size(), '.');
        chunk += line + "\n";
        if (chunk.size() >= 65536 || i + 1 == count) {
          write(STD_OUTPUT_HANDLE, chunk);
          written += static_cast<long long>(chunk.size());
          chunk.clear();
          std::ofstream(std::filesystem::path(progress), std::ios::trunc) << written;
        }
      }
    }
    if (step.contains("mark")) {
      FILETIME now{};
      ::GetSystemTimePreciseAsFileTime(&now);
      const auto ticks =
          (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
      std::ofstream(std::filesystem::path(folder + L"\\" + wide(step["mark"].get<std::string>())))
          << std::to_string(static_cast<double>(ticks - 116444736000000000ULL) / 1e7);
    }
    if (step.contains("sleep")) ::Sleep(step["sleep"].get<DWORD>());
    if (step.contains("wait_for_file")) {
      const std::wstring name = folder + L"\\" + wide(step["wait_for_file"].get<std::string>());
      while (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
    }
    if (step.contains("listen")) {
      const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = ::htons(step["listen"].get<u_short>());
      address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(listener, 16) != 0)
        return 4;
    }
    if (step.contains("exit")) return step["exit"].get<int>();
  }
  return 0;
}

#include "standin_log.hpp"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "standin_stubs.hpp"

namespace standin {
namespace {

constexpr UINT job_message = WM_APP + 0x57;
constexpr UINT_PTR poll_timer = 1;

struct Channel {
  std::wstring folder;
  Json settings = Json::object();
  std::FILE* calls = nullptr;
  long long next = 1;
  std::mutex mutex;
  HWND window = nullptr;  // message-only, on the UI thread
  std::deque<std::function<void()>> jobs;
};

Channel& channel() {
  static Channel* made = new Channel;  // lives as long as the process: jobs may run at its end
  return *made;
}

LRESULT CALLBACK channel_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == job_message) {
    std::function<void()> job;
    {
      std::lock_guard lock(channel().mutex);
      if (channel().jobs.empty()) return 0;
      job = std::move(channel().jobs.front());
      channel().jobs.pop_front();
    }
    job();
    return 0;
  }
  if (message == WM_TIMER && wparam == poll_timer) {
    poll_commands();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool open_channel() {
  Channel& c = channel();
  if (c.calls != nullptr) return true;
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"VELTRISCA_STANDIN", buffer, 32768);
  if (length == 0 || length >= 32768) return false;
  c.folder.assign(buffer, length);
  std::ifstream settings(std::filesystem::path(channel_path(L"config.json")));
  if (settings) c.settings = Json::parse(settings, nullptr, false);
  if (!c.settings.is_object()) c.settings = Json::object();
  c.calls = ::_wfopen(channel_path(L"calls.log").c_str(), L"ab");
  if (c.calls == nullptr) return false;
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = channel_procedure;
  kind.hInstance = ::GetModuleHandleW(nullptr);
  kind.lpszClassName = L"standin.webview2.channel";
  ::RegisterClassExW(&kind);
  c.window = ::CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               kind.hInstance, nullptr);
  if (c.window == nullptr) return false;
  ::SetTimer(c.window, poll_timer, 15, nullptr);
  return true;
}

const Json& config() { return channel().settings; }

std::wstring channel_path(std::wstring_view name) {
  return channel().folder + L"\\" + std::wstring(name);
}

long long log(Json entry) {
  Channel& c = channel();
  std::lock_guard lock(c.mutex);
  const long long number = c.next++;
  entry["n"] = number;
  if (quiet_scripts()) entry["t"] = wall_clock_seconds();
  const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (c.calls != nullptr) {
    std::fwrite(line.data(), 1, line.size(), c.calls);
    std::fflush(c.calls);
  }
  return number;
}

void unexpected_call(const char* method) { log({{"unexpected", method}}); }

void post(std::function<void()> job) {
  Channel& c = channel();
  {
    std::lock_guard lock(c.mutex);
    c.jobs.push_back(std::move(job));
  }
  // One message per job, taken in order: the thread's queue keeps the order they were posted in.
  ::PostMessageW(c.window, job_message, 0, 0);
}

HRESULT give(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), *out);
  (*out)[text.size()] = L'\0';
  return S_OK;
}

std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::string iid_name(REFIID iid) {
  if (const char* name = interface_name(iid)) return name;
  wchar_t text[40];
  ::StringFromGUID2(iid, text, 40);
  return narrow(text);
}

}  // namespace standin

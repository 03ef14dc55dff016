#include "shell/webview2/backend.hpp"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "shell/app_state.hpp"
#include "shell/seam/guard.hpp"
#include "shell/system/native_text.hpp"
#include "shell/pages/page_guard.hpp"
#include "shell/system/path_service.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca::shell::webview2 {
namespace {

constexpr wchar_t message_class_name[] = L"ro.veltrisca.messages";

LRESULT CALLBACK message_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* backend = reinterpret_cast<WebView2Platform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (backend == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case wake_message:
      guarded("the UI jobs", [&] { backend->run_posted(); });
      return 0;
    case WM_TIMER:
      guarded("a UI timer", [&] { backend->timer_fired(wparam); });
      return 0;
    case tray_message:
      guarded("a tray click",
              [&] { backend->tray_notification(static_cast<UINT>(wparam), LOWORD(lparam)); });
      return 0;
    default:
      if (message == taskbar_created_message() && message != 0) {
        guarded("the taskbar's return", [&] { backend->add_trays_again(); });
        return 0;
      }
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

// The hidden window that posted jobs reach this thread through. Made when the loop starts,
// after the runtime has been asked for: without a runtime nothing, not even this, is created.
// Top-level but never shown, not message-only: the taskbar's return after Explorer restarts is
// broadcast to top-level windows alone, and the tray icons it owns must then be added again.
OwnedWindow make_message_window(WebView2Platform& backend) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = message_procedure;
  kind.hInstance = instance;
  kind.lpszClassName = message_class_name;
  ::RegisterClassExW(&kind);  // fails harmlessly when a second backend registers it again
  OwnedWindow window(::CreateWindowExW(WS_EX_TOOLWINDOW, message_class_name, L"", WS_POPUP, 0, 0,
                                       0, 0, nullptr, nullptr, instance, nullptr));
  if (!window) return window;
  ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&backend));
  // Let the taskbar's message through when the launcher runs elevated.
  if (const UINT taskbar = taskbar_created_message(); taskbar != 0)
    ::ChangeWindowMessageFilterEx(window.get(), taskbar, MSGFLT_ALLOW, nullptr);
  return window;
}

UINT timer_delay(std::chrono::steady_clock::time_point due) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  return static_cast<UINT>(std::max<long long>(left.count(), USER_TIMER_MINIMUM));
}

}  // namespace

std::wstring wide(std::string_view text) {
  return path_from_utf8(text).native();
}
std::string narrow(std::wstring_view text) {
  return native_to_utf8_lossy(std::wstring(text));
}

std::string hresult_code(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

std::string hresult_text(HRESULT result) {
  const std::string code = hresult_code(result);
  // Win32 errors wrapped in an HRESULT read as their own message.
  const int error =
      HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
  return system_message(error) + " (" + code + ")";
}

WebView2Platform::WebView2Platform(std::expected<Loader, std::string> loader)
    : loader_(std::move(loader)) {}

WebView2Platform::WebView2Platform(WindowsOnly) {}

WebView2Platform::~WebView2Platform() {
  post_target_->cut();  // a detached thread still running posts nothing into what goes now
  loop_ended_.store(true, std::memory_order_release);
  windows_.clear();
  environment_ = nullptr;  // before the apartment and the loader it came from go
  if (message_window_) ::SetWindowLongPtrW(message_window_.get(), GWLP_USERDATA, 0);
}

std::expected<void, std::string> WebView2Platform::run(
    const std::shared_ptr<detail::AppState>& app) {
  app_ = app;
  // Start-up failures read the same in every system language: codes, no system messages.
  if (FAILED(apartment_.result()))
    return std::unexpected("cannot enter a single-threaded COM apartment (CoInitializeEx: " +
                           hresult_code(apartment_.result()) + ")");
  if (loader_ && !*loader_) return std::unexpected(loader_->error());
  if (app->context.windows.empty()) return std::unexpected("no window is configured");
  // The environment first: a runtime that cannot start fails here, before any window (even the
  // hidden one) exists. Its completion comes later, from the loop, and makes the windows'
  // web views.
  if (loader_) {
    if (auto started = start_web_views(app); !started) return started;
  }
  {
    std::lock_guard lock(mutex_);
    message_window_ = make_message_window(*this);
    if (!message_window_) return std::unexpected("cannot create the message window");
    // Jobs posted before the loop started wait for it.
    wake_locked();
  }
  for (const auto& config : app->context.windows) {
    if (auto created = create_window(app, config); !created) return created;
  }

  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      loop_ended_.store(true, std::memory_order_release);
      return std::unexpected("the message loop failed: " +
                             os_error_text(static_cast<int>(::GetLastError())));
    }
    if (translate_accelerator(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  loop_ended_.store(true, std::memory_order_release);
  return {};
}

void WebView2Platform::end_process() {
  loop_ended_.store(true, std::memory_order_release);
  // The notification area keeps a dead process's icons until the mouse passes over them.
  remove_trays();
  std::fflush(nullptr);
  // Nothing of the process must run destructors under the feet of tasks still running.
  std::_Exit(0);
}

// The one way from any thread to the UI thread: a locked queue and at most one wake-up message
// in flight, so the thread's message queue (10,000 posts at most) never fills with jobs.
bool WebView2Platform::post(Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(job));
  return wake_locked();
}

bool WebView2Platform::post_after(std::chrono::milliseconds delay, Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  // A timer belongs to the thread that sets it: the UI thread sets it when it wakes.
  delayed_.push_back({std::chrono::steady_clock::now() + delay, std::move(job)});
  return wake_locked();
}

bool WebView2Platform::post_when_idle(Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(job));
  return wake_locked();
}

// With the lock held: one wake-up message in flight while jobs wait. Before the loop has started
// the jobs just wait (run() wakes it); false only when the message could not be posted.
bool WebView2Platform::wake_locked() {
  if (!message_window_ || (posted_.empty() && idle_.empty() && delayed_.empty())) return true;
  if (!wake_pending_)
    wake_pending_ = ::PostMessageW(message_window_.get(), wake_message, 0, 0) != FALSE;
  return wake_pending_;
}

void WebView2Platform::run_posted() {
  std::vector<Delayed> delayed;
  bool idle_waiting = false;
  std::size_t waiting = 0;
  {
    std::lock_guard lock(mutex_);
    delayed.swap(delayed_);
    idle_waiting = !idle_.empty();
    waiting = posted_.size();
    wake_pending_ = false;
  }
  for (auto& entry : delayed) {
    const UINT_PTR id = next_timer_++;
    const UINT delay = timer_delay(entry.due);
    timers_.emplace(id, std::move(entry));
    ::SetTimer(message_window_.get(), id, delay, nullptr);
  }
  // WM_TIMER comes only when no input, posted message or painting is waiting: idle slices give
  // way to all of them, and modal loops (menus, moving the window) still deliver it.
  if (idle_waiting) ::SetTimer(message_window_.get(), idle_timer, USER_TIMER_MINIMUM, nullptr);
  // Taken one at a time from the queue itself: a job that runs a modal loop (a dialog, a menu)
  // lets that loop run the jobs behind it, in their order. Those posted meanwhile wait for the
  // next wake-up, so a job that posts another cannot keep the loop from its messages.
  for (; waiting > 0; --waiting) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      job = std::move(posted_.front());
      posted_.pop_front();
    }
    guarded("a UI job", [&] { job(); });
  }
}

void WebView2Platform::timer_fired(UINT_PTR timer) {
  if (timer == idle_timer) {
    Job job;
    bool more = false;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        job = std::move(idle_.front());
        idle_.pop_front();
      }
      more = !idle_.empty();
    }
    if (!more) ::KillTimer(message_window_.get(), idle_timer);
    if (job) guarded("an idle job", [&] { job(); });
    return;
  }
  const auto found = timers_.find(timer);
  if (found == timers_.end()) return;
  // The system's timers may come a little early; never run a job before its time.
  if (std::chrono::steady_clock::now() < found->second.due) {
    ::SetTimer(message_window_.get(), timer, timer_delay(found->second.due), nullptr);
    return;
  }
  ::KillTimer(message_window_.get(), timer);
  Job job = std::move(found->second.job);
  timers_.erase(found);
  guarded("a delayed job", [&] { job(); });
}

std::optional<std::filesystem::path> WebView2Platform::known_folder(KnownFolder which) {
  const auto shell_folder = [](REFKNOWNFOLDERID id) -> std::optional<std::filesystem::path> {
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    const TaskMemory<wchar_t> path(raw);
    if (FAILED(result) || !path) return std::nullopt;
    return std::filesystem::path(path.get());
  };
  switch (which) {
    case KnownFolder::temp: {
      wchar_t buffer[MAX_PATH + 1];
      const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
      if (length == 0 || length > MAX_PATH) return std::nullopt;
      return std::filesystem::path(std::wstring(buffer, length));
    }
    case KnownFolder::config:
      return shell_folder(FOLDERID_RoamingAppData);
    case KnownFolder::data:
      return shell_folder(FOLDERID_RoamingAppData);
    case KnownFolder::cache:
      return shell_folder(FOLDERID_LocalAppData);
    case KnownFolder::desktop:
      return shell_folder(FOLDERID_Desktop);
    case KnownFolder::document:
      return shell_folder(FOLDERID_Documents);
    case KnownFolder::download:
      return shell_folder(FOLDERID_Downloads);
    case KnownFolder::music:
      return shell_folder(FOLDERID_Music);
    case KnownFolder::picture:
      return shell_folder(FOLDERID_Pictures);
    case KnownFolder::video:
      return shell_folder(FOLDERID_Videos);
    case KnownFolder::public_share:
      return shell_folder(FOLDERID_Public);
    case KnownFolder::templates:
      return shell_folder(FOLDERID_Templates);
  }
  return std::nullopt;
}

std::vector<std::string> WebView2Platform::windows() {
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w->label);
  return labels;
}

NativeWindow& WebView2Platform::window(std::string_view label) const {
  NativeWindow* native = find(label);
  // The portable shell asks for live windows only; anything else is our own fault.
  if (!native) throw std::logic_error("no window " + std::string(label));
  return *native;
}

NativeWindow* WebView2Platform::find(std::string_view label) const {
  for (const auto& w : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}

NativeWindow* WebView2Platform::find(HWND handle) const {
  for (const auto& w : windows_)
    if (w->window == handle) return w.get();
  return nullptr;
}

void WebView2Platform::forget(const NativeWindow& window) {
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
}

NativeWindow::~NativeWindow() {
  if (window == nullptr) return;
  close_web_view(*this);
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // DestroyWindow would destroy the menu bar too, which its NativeMenu owns.
  ::SetMenu(window, nullptr);
  ::DestroyWindow(window);
}

PageGuard* NativeWindow::guard() const {
  const auto app = backend->app();
  if (!app) return nullptr;
  return page_guard(*app, label);
}

}  // namespace veltrisca::shell::webview2

std::unique_ptr<veltrisca::shell::Platform> veltrisca::shell::make_platform() {
  using namespace veltrisca::shell;
  const auto folder = resource_dir();
  if (!folder) {
    return std::make_unique<webview2::WebView2Platform>(
        std::unexpected(std::string("cannot find the folder of the executable")));
  }
  return std::make_unique<webview2::WebView2Platform>(
      webview2::Loader::open(*folder / webview2::loader_file_name));
}

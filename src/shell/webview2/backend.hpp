#pragma once
// The Win32 + WebView2 backend: the windows it shows and the native operations of the seam.
// Everything here runs on the one UI thread (a single-threaded COM apartment) unless it says
// otherwise; other threads reach it only through post(), post_after() and post_when_idle().
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/seam/platform.hpp"
#include "shell/seam/post_target.hpp"
#include "shell/system/restart_budget.hpp"
#include <WebView2.h>

#include "shell/webview2/handles.hpp"
#include "shell/webview2/loader.hpp"

namespace veltrisca::shell {
struct WindowConfig;
class PageGuard;
}  // namespace veltrisca::shell

namespace veltrisca::shell::webview2 {

class WebView2Platform;

// One top-level window. Its window procedure finds it through GWLP_USERDATA.
struct NativeWindow {
  WebView2Platform* backend = nullptr;
  std::string label;      // the window's label; its web view carries the same one
  HWND window = nullptr;  // destroyed by the destructor unless the system destroyed it first
  Size min_client;        // logical pixels
  bool fullscreen = false;
  WINDOWPLACEMENT before_fullscreen{};
  LONG_PTR style_before_fullscreen = 0;
  std::vector<ACCEL> accelerators;
  OwnedAccelerators accelerator_table;
  HMENU menu_bar = nullptr;   // owned by its NativeMenu
  std::string start_address;  // where the web view goes first, once it exists
  // After the browser process died: the notice the new web view shows in place of the page.
  std::string notice;
  // The web view, once the runtime has made it (never under Wine, which has no runtime).
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> view;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();

  // What decides for the page shown here; null once the window is closing.
  PageGuard* guard() const;
};

// Windows without web views: the translation tests under Wine, which has no runtime.
struct WindowsOnly {};

class WebView2Platform final : public Platform {
 public:
  // `loader` is the WebView2 loader the web views are made with; run() reports its error.
  explicit WebView2Platform(std::expected<Loader, std::string> loader);
  explicit WebView2Platform(WindowsOnly);
  ~WebView2Platform() override;

  std::expected<void, std::string> run(const std::shared_ptr<detail::AppState>& app) override;
  bool post(Job job) override;
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override;
  [[noreturn]] void end_process() override;

  void evaluate(std::string_view window, const std::string& script, Job done) override;
  void run_editing_command(std::string_view window, EditingCommand command) override;
  WebViewBounds webview_bounds(std::string_view window) override;
  void toggle_developer_tools(std::string_view window) override;

  std::vector<std::string> windows() override;
  WindowGeometry window_geometry(std::string_view window) override;
  WindowStates window_states(std::string_view window) override;
  std::string window_title(std::string_view window) override;
  void set_window_title(std::string_view window, const std::string& title) override;
  void set_window_size(std::string_view window, Size size) override;
  void set_window_position(std::string_view window, Point position) override;
  void set_window_switch(std::string_view window, WindowSwitch which, bool on) override;
  void window_action(std::string_view window, WindowAction action) override;

  bool prefers_dark_theme() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_of_window(std::string_view window) override;
  std::optional<Monitor> monitor_at(Point point) override;
  Point cursor_position() override;
  std::optional<std::filesystem::path> known_folder(KnownFolder which) override;

  std::expected<Image, std::string> decode_image(const std::string& bytes) override;
  std::expected<Image, std::string> load_image_file(const std::filesystem::path& file) override;

  std::shared_ptr<NativeMenu> create_menu() override;
  std::shared_ptr<NativeMenuItem> create_menu_item(const MenuItemKind& kind, const MenuItemLook& look,
                                                   ResourceId id) override;
  void insert_menu_item(NativeMenu& menu, NativeMenuItem& item, std::size_t position) override;
  void remove_menu_item(NativeMenu& menu, NativeMenuItem& item) override;
  void set_submenu(NativeMenuItem& item, NativeMenu& submenu) override;
  void update_menu_item(NativeMenuItem& item, const MenuItemLook& look) override;
  bool add_menu_item_accelerator(NativeMenuItem& item, std::string_view window,
                                 const Shortcut& shortcut) override;
  void set_menu_bar(std::string_view window, NativeMenu& menu, NativeMenu* replaced) override;
  void popup_menu(NativeMenu& menu) override;

  std::shared_ptr<NativeTray> create_tray(ResourceId id) override;
  void set_tray_icon(NativeTray& tray, const Image* icon) override;
  void set_tray_tooltip(NativeTray& tray, const std::string& text) override;
  void set_tray_title(NativeTray& tray, const std::string& text) override;
  void set_tray_visible(NativeTray& tray, bool visible) override;

  void open_with_system(const std::string& uri, OpenDone done) override;
  void reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                   OpenDone done) override;

  std::shared_ptr<detail::AppState> app() const { return app_.lock(); }
  // For detached threads of ours: post() while the backend lives, nothing after.
  std::shared_ptr<PostTarget> post_target() const { return post_target_; }
  // The hidden window: posted jobs, timers, tray notifications and the taskbar's return arrive
  // here.
  HWND message_window() const { return message_window_.get(); }

  NativeWindow* find(std::string_view label) const;
  NativeWindow* find(HWND window) const;
  void forget(const NativeWindow& window);

  // Keyboard shortcuts of menu items: true when `message` was one and has been handled.
  bool translate_accelerator(MSG& message) const;
  // WM_COMMAND from a menu or a shortcut (native_menu.cpp).
  void menu_command(UINT command, bool runtime_edited = false);
  // Whether the runtime carries out the item's shortcut itself, typed in the page: its own
  // cut, copy, paste and select all work where a page script's are refused (paste always).
  bool runtime_keeps_shortcut(UINT command) const;
  // Takes the item's shortcut out of every window's table.
  void drop_shortcuts(UINT command);
  // The tray icon's notification message (native_tray.cpp).
  void tray_notification(UINT tray, UINT event);
  // Explorer restarted and its notification area is empty: the shown icons go back (native_tray.cpp).
  void add_trays_again();
  void remove_trays();  // the process ends
  // The web views (webview.cpp): started once the windows exist; they follow their windows.
  std::expected<void, std::string> start_web_views(const std::shared_ptr<detail::AppState>& app);
  void create_web_view(NativeWindow& window);  // once the environment exists
  // The browser process died with every web view: new ones in a new environment, each
  // showing the notice of the page it lost.
  void restart_web_views();
  void attach_web_view(NativeWindow& window, Com<ICoreWebView2Controller> controller);
  // Posted jobs, due timers and idle slices (backend.cpp).
  void run_posted();
  void timer_fired(UINT_PTR timer);

  // Menu items by their command number, for WM_COMMAND (native_menu.cpp).
  std::map<UINT, NativeMenuItem*> menu_items;
  UINT next_command = 1;
  std::map<UINT, NativeTray*> trays;
  UINT next_tray = 1;

 private:
  NativeWindow& window(std::string_view label) const;
  std::expected<void, std::string> create_window(const std::shared_ptr<detail::AppState>& app,
                                                 const WindowConfig& config);

  Com<ICoreWebView2Environment> environment_;
  RestartBudget restarts_;  // of the browser process, after it died
  Apartment apartment_;
  std::optional<std::expected<Loader, std::string>> loader_;  // none: windows only
  std::weak_ptr<detail::AppState> app_;
  OwnedWindow message_window_;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::atomic<bool> loop_ended_{false};
  const std::shared_ptr<PostTarget> post_target_ = std::make_shared<PostTarget>(*this);

  // Jobs from any thread, drained on one private message.
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    Job job;
  };
  std::mutex mutex_;
  std::deque<Job> posted_;
  std::deque<Job> idle_;
  std::vector<Delayed> delayed_;
  bool wake_pending_ = false;
  bool wake_locked();
  // UI thread only: the timers of delayed jobs.
  std::map<UINT_PTR, Delayed> timers_;
  UINT_PTR next_timer_ = 16;
};

// A window's web view following it: its bounds, position and focus; closed before the window.
void web_view_resized(NativeWindow& window);
void web_view_moved(NativeWindow& window);
void web_view_focused(NativeWindow& window);
void close_web_view(NativeWindow& window);

// The window procedure of the top-level windows (native_window.cpp).
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
inline constexpr wchar_t window_class_name[] = L"ro.veltrisca.window";

// Private messages of the hidden window.
inline constexpr UINT wake_message = WM_APP + 1;
inline constexpr UINT tray_message = WM_APP + 2;
inline constexpr UINT_PTR idle_timer = 1;
// Broadcast when the taskbar is made again (Explorer restarted); 0 if it cannot be registered.
inline UINT taskbar_created_message() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// UTF-8 and UTF-16 at the Win32 boundary.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// The clipboard's text, and what puts text into it; the script that inserts text where the
// page's cursor is (editing.cpp).
std::optional<std::wstring> clipboard_text(HWND owner);
bool set_clipboard_text(HWND owner, std::wstring_view text);
std::wstring insert_text_script(std::wstring_view text);
// An address as ShellExecuteExW is given it: no character that could end the handler's
// argument (native_opener.cpp).
std::wstring shell_address(std::string_view uri);

// A page's image as a 32-bit top-down DIB section (premultiplied BGRA), and as an icon
// (native_image.cpp).
OwnedBitmap bitmap_of(const Image& image, int width, int height);
OwnedIcon icon_of(const Image& image, int width, int height);

// The error text of a failed COM or Win32 call: the system's message and the code; the code alone.
std::string hresult_text(HRESULT result);
std::string hresult_code(HRESULT result);

}  // namespace veltrisca::shell::webview2

// Windows and the desktop around them, in Win32. The process is per-monitor DPI aware (set in
// code before any window exists), so the system speaks physical pixels, as the seam does; the
// configured sizes are logical and scaled by the DPI of the window's monitor.
#include <shellscalingapi.h>

#include "shell/seam/guard.hpp"
#include "shell/seam/host.hpp"
#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// Creates the shell's windows, passes their Win32 messages on to the web view and the host, and
// answers questions about windows, monitors and the cursor. create_window hands its NativeWindow
// to the system as the creation parameter; window_procedure keeps that pointer in the window's
// user data, where later messages find it until window_destroyed clears it. Logical client sizes
// become physical through scaled, then outer sizes through outer_size_of. While a window is
// fullscreen its framed style is kept aside in style_before_fullscreen_, so frame changes and
// queries go through set_frame_bits and framed_style.
constexpr DWORD framed_style = WS_OVERLAPPEDWINDOW;

// A whole-number scale, rounded to the nearest with halves going up, and never below 1: 120 DPI
// gives (120 + 48) / 96 = 1, 144 DPI gives 192 / 96 = 2. Too coarse for computing sizes, which
// scaled does from the DPI itself.
int scale_of(UINT dpi) {
  return std::max(1,
                  static_cast<int>((dpi + USER_DEFAULT_SCREEN_DPI / 2) / USER_DEFAULT_SCREEN_DPI));
}

// MulDiv multiplies in 64 bits and rounds to the nearest: 800 logical pixels at 144 DPI are 800 *
// 144 / 96 = 1200 physical ones.
int scaled(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// Looked up, not imported: Windows 10 before 1607 lacks them, and an import missing from
// user32 would stop the executable with the system loader's dialog before our code runs.
// Without them the system DPI stands for every window.
struct DpiCalls {
  // Either pointer stays null when user32 has no such function, so callers test it before each
  // use.
  UINT(WINAPI* for_window)(HWND) = nullptr;
  BOOL(WINAPI* adjust_for_dpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
};

// The function's type is deduced from the pointer being filled, so that member's declaration must
// match the system's signature exactly: the cast checks nothing.
template <typename Function>
void look_up(Function& function, HMODULE library, const char* name) {
  if (library != nullptr)
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

const DpiCalls& dpi_calls() {
  // Looked up once, on the first call; the initialisation of a local static is also thread-safe.
  static const DpiCalls calls = [] {
    DpiCalls found;
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");  // loaded for the process
    look_up(found.for_window, user32, "GetDpiForWindow");
    look_up(found.adjust_for_dpi, user32, "AdjustWindowRectExForDpi");
    return found;
  }();
  return calls;
}

UINT system_dpi() {
  const HDC screen = ::GetDC(nullptr);
  // Without a screen DC the 0 falls through to the default DPI below.
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpi_of(HWND window) {
  const UINT dpi = dpi_calls().for_window ? dpi_calls().for_window(window) : system_dpi();
  // GetDpiForWindow answers 0 for an invalid handle; callers multiply by the result, so the
  // default takes its place.
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

// The outer size of a window whose client area is `client`, with its frame and menu bar.
SIZE outer_size_of(HWND window, Size client) {
  // The client area is placed at the origin and the frame grows outwards from it, so left and top
  // usually turn negative and the size is a difference. With a frame of 8 at the sides and bottom
  // and 31 on top, 800 x 600 becomes (-8, -31, 808, 608), that is 816 x 639.
  RECT frame{0, 0, client.width, client.height};
  // The styles are read from the live window, so the result follows a frame that was switched on
  // or off since creation.
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto extended = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  const BOOL menu = ::GetMenu(window) != nullptr;
  if (dpi_calls().adjust_for_dpi)
    dpi_calls().adjust_for_dpi(&frame, style, menu, extended, dpi_of(window));
  else
    ::AdjustWindowRectEx(&frame, style, menu, extended);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

std::optional<Monitor> monitor_of(HMONITOR handle) {
  MONITORINFOEXW info{};
  // The size of the EX structure is what tells the system to fill in szDevice, the monitor's name,
  // as well.
  info.cbSize = sizeof info;
  // The lookups by point or window give null when no monitor is there; this turns that into an
  // empty result for them.
  if (handle == nullptr || !::GetMonitorInfoW(handle, &info)) return std::nullopt;
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  // Windows 8.1's: every system the runtime supports has it.
  if (FAILED(::GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
    dpi_x = USER_DEFAULT_SCREEN_DPI;
  // Both rectangles are in virtual screen coordinates, negative for a monitor left of or above the
  // primary one. The work area leaves out the taskbar.
  const RECT& area = info.rcMonitor;
  const RECT& work = info.rcWork;
  return Monitor{narrow(info.szDevice),
                 {area.left, area.top},
                 {area.right - area.left, area.bottom - area.top},
                 {work.left, work.top},
                 {work.right - work.left, work.bottom - work.top},
                 scale_of(dpi_x)};
}

// Only the given bits change. The rest of the style is written back as read, since it also holds
// state such as visible and maximised.
void set_style_bits(HWND window, LONG_PTR bits, bool on) {
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  ::SetWindowLongPtrW(window, GWL_STYLE, on ? (style | bits) : (style & ~bits));
  // The frame is cached until told: redraw it with the new style, keeping the client area.
  ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void window_destroyed(NativeWindow& native) {
  WebView2Platform& backend = *native.backend();
  // Host and label are copied while the window's record is intact: the report at the end comes
  // after forget() and forgotten(), and uses nothing of `native`.
  const Host host = backend.host();
  const std::string label = native.label();
  // The web view goes first, while `native` still has its handle. Clearing the user data next
  // sends the messages that still follow, such as WM_NCDESTROY, to the default procedure.
  close_web_view(native);
  ::SetWindowLongPtrW(native.handle(), GWLP_USERDATA, 0);
  // The system would destroy the menu bar with the window; its NativeMenu owns it.
  ::SetMenu(native.handle(), nullptr);
  native.destroyed();  // the system is destroying it
  backend.forget(native);
  native.forgotten();
  host.window_closed(label);  // the shell drops the record now
}

LRESULT handle_message(NativeWindow& native, HWND window, UINT message, WPARAM wparam,
                       LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The minimum is the client area's, in logical pixels; the frame comes on top.
      const UINT dpi = dpi_of(window);
      // A minimum of 400 x 300 at 144 DPI is a client area of 600 x 450, to which the frame and
      // menu bar are added. The DPI is read for each message, so the limit follows the window to
      // another monitor.
      const SIZE outer = outer_size_of(
          window, {scaled(native.min_client().width, dpi), scaled(native.min_client().height, dpi)});
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {outer.cx, outer.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The system suggests the same logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      web_view_resized(native);
      return 0;
    case WM_MOVE:
      web_view_moved(native);
      return 0;
    case WM_SETFOCUS:
      web_view_focused(native);
      return 0;
    case WM_COMMAND:
      // Menus (0) and shortcuts (1); controls would send their own notification codes.
      if (HIWORD(wparam) <= 1) native.backend()->menu_command(LOWORD(wparam));
      return 0;
    case WM_DESTROY:
      window_destroyed(native);
      return 0;
    // WM_CLOSE ends here too: the default procedure destroys the window, so the title bar's close
    // button arrives at WM_DESTROY just as WindowAction::close does.
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void register_window_class(const Identity& identity) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.style = CS_HREDRAW | CS_VREDRAW;
  kind.lpfnWndProc = window_procedure;
  kind.hInstance = instance;
  kind.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, in UTF-16
  // A class brush may be a system colour's index plus one; the one keeps index 0 distinct from a
  // null brush.
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  kind.lpszClassName = window_class_name;
  // The executable's icon (its resource 32512) for the large icon; the configured 16 x 16 image
  // for the small one, which also stands in when the program has no icon resource (the tests).
  kind.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, 0, 0,
                                               LR_DEFAULTSIZE | LR_SHARED));
  // Static because the class refers to the icon without owning it: it must last as long as windows
  // of the class may be drawn.
  static OwnedIcon small_icon;
  small_icon = icon_of(
      Image{16, 16, {identity.window_icon.begin(), identity.window_icon.end()}}, 16, 16);
  kind.hIconSm = small_icon.get();
  if (kind.hIcon == nullptr) kind.hIcon = kind.hIconSm;
  ::RegisterClassExW(&kind);
}

}  // namespace

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Sent from inside CreateWindowExW, so the object has its handle and gets its messages before
  // that call returns.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* native = static_cast<NativeWindow*>(creation->lpCreateParams);
    native->created(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
  }
  auto* native = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // True before WM_NCCREATE, as a framed window gets WM_GETMINMAXINFO first, and again once
  // window_destroyed has cleared the pointer.
  if (native == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return guarded("a window message", LRESULT{0},
                 [&] { return handle_message(*native, window, message, wparam, lparam); });
}

std::expected<std::shared_ptr<NativeWindow>, std::string> WebView2Platform::create_window(
    const WindowOptions& options) {
  // A window class is registered once for the process; each later window reuses it.
  static bool registered = false;
  if (!registered) register_window_class(host_.identity()), registered = true;
  auto owned = std::make_shared<NativeWindow>(*this, options.label, options.min_size);
  NativeWindow& native = *owned;
  native.held_as(owned);
  DWORD style = framed_style;
  // A window of fixed size loses its maximise button too, as maximising would resize it.
  if (!options.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!options.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  windows_.push_back(&native);
  // Hidden until it has its size for the DPI of the monitor it lands on.
  const HWND window = ::CreateWindowExW(0, window_class_name, wide(options.title).c_str(), style,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                        nullptr, nullptr, ::GetModuleHandleW(nullptr), &native);
  if (window == nullptr) {
    // Read before the message is built, since any system call in between could replace the error.
    const auto error = static_cast<int>(::GetLastError());
    return std::unexpected("cannot create the window " + options.label + " (os error " +
                           std::to_string(error) + ")");
  }
  // The DPI is known only now that the system has chosen a monitor, hence the second step that
  // sets the real size.
  const UINT dpi = dpi_of(window);
  const SIZE outer = outer_size_of(
      window, {scaled(options.size.width, dpi), scaled(options.size.height, dpi)});
  RECT placed;
  ::GetWindowRect(window, &placed);
  // Unless centring is asked for, the position the system chose is kept and only the size changes.
  int x = placed.left, y = placed.top;
  if (options.centred) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    // Centred in the work area: an outer width of 1216 in one from 0 to 1920 starts at (1920 -
    // 1216) / 2 = 352. Adding the area's left edge keeps the window on its own monitor.
    x = info.rcWork.left + (info.rcWork.right - info.rcWork.left - outer.cx) / 2;
    y = info.rcWork.top + (info.rcWork.bottom - info.rcWork.top - outer.cy) / 2;
  }
  ::SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return owned;
}

void WebView2Platform::load(NativeWindow& native, const std::string& address) {
  native.set_start_address(address);
  // Without a web view the address is only recorded; with one, it is loaded at once as well.
  if (native.view()) native.view()->Navigate(wide(address).c_str());
}

// The window on screen first, then its web view asked for (made later, from the loop).
void WebView2Platform::show_window(NativeWindow& native) {
  if (native.handle() == nullptr) return;
  ::ShowWindow(native.handle(), SW_SHOW);
  ::UpdateWindow(native.handle());
  create_web_view(native);
}

WindowGeometry WebView2Platform::window_geometry(NativeWindow& native) {
  HWND handle = native.handle();
  WindowGeometry geometry;
  geometry.scale = scale_of(dpi_of(handle));
  RECT outer{}, client{};
  ::GetWindowRect(handle, &outer);
  ::GetClientRect(handle, &client);
  // GetClientRect measures from the client area's own corner, so its left and top are 0; the
  // position on screen comes from converting that corner.
  POINT origin{0, 0};
  ::ClientToScreen(handle, &origin);
  geometry.inner_position = {origin.x, origin.y};
  geometry.outer_position = {outer.left, outer.top};
  geometry.inner_size = {client.right - client.left, client.bottom - client.top};
  geometry.outer_size = {outer.right - outer.left, outer.bottom - outer.top};
  return geometry;
}

WindowStates WebView2Platform::window_states(NativeWindow& native) {
  HWND handle = native.handle();
  const LONG_PTR extended = ::GetWindowLongPtrW(handle, GWL_EXSTYLE);
  const LONG_PTR sizing = native.framed_style();
  // WS_CAPTION is two bits, one of them WS_BORDER: testing for non-zero would take a bare border
  // for a title bar.
  const bool framed = (sizing & WS_CAPTION) == WS_CAPTION;
  return {.always_on_top = (extended & WS_EX_TOPMOST) != 0,
          .closable = true,
          .decorated = framed,
          .enabled = ::IsWindowEnabled(handle) != FALSE,
          .focused = ::GetForegroundWindow() == handle,
          .fullscreen = native.fullscreen(),
          .resizable = (sizing & WS_THICKFRAME) != 0,
          .maximized = ::IsZoomed(handle) != FALSE,
          .minimized = ::IsIconic(handle) != FALSE,
          .visible = ::IsWindowVisible(handle) != FALSE};
}

std::string WebView2Platform::window_title(NativeWindow& native) {
  HWND handle = native.handle();
  // One more character for the terminating null, which GetWindowTextW writes but does not count;
  // the resize to its result drops it again.
  std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(handle)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(
      ::GetWindowTextW(handle, title.data(), static_cast<int>(title.size()))));
  return narrow(title);
}

void WebView2Platform::set_window_title(NativeWindow& native, const std::string& title) {
  ::SetWindowTextW(native.handle(), wide(title).c_str());
}

// The size asked for is the client area's, as on every platform of the seam.
void WebView2Platform::set_window_size(NativeWindow& native, Size size) {
  HWND handle = native.handle();
  const SIZE outer = outer_size_of(handle, size);
  ::SetWindowPos(handle, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WebView2Platform::set_window_position(NativeWindow& native, Point position) {
  ::SetWindowPos(native.handle(), nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WebView2Platform::set_window_switch(NativeWindow& native, WindowSwitch which, bool on) {
  HWND handle = native.handle();
  switch (which) {
    case WindowSwitch::resizable:
      return native.set_frame_bits(WS_THICKFRAME | WS_MAXIMIZEBOX, on);
    // The sizing border is left alone, so a window without a title bar can still be resizable.
    case WindowSwitch::decorated:
      return native.set_frame_bits(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, on);
    // Topmost is a place in the window order, not just a style bit: SetWindowPos moves the window
    // and sets the WS_EX_TOPMOST that window_states reads.
    case WindowSwitch::always_on_top:
      ::SetWindowPos(handle, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return;
    case WindowSwitch::fullscreen:
      return native.set_fullscreen(on);
  }
}

void WebView2Platform::window_action(NativeWindow& native, WindowAction action) {
  HWND handle = native.handle();
  switch (action) {
    case WindowAction::maximize:
      ::ShowWindow(handle, SW_MAXIMIZE);
      return;
    case WindowAction::unmaximize:
      // SW_RESTORE also brings back a minimised window, so it is used only on a maximised one. The
      // test in unminimize likewise keeps a maximised window from shrinking.
      if (::IsZoomed(handle)) ::ShowWindow(handle, SW_RESTORE);
      return;
    case WindowAction::minimize:
      ::ShowWindow(handle, SW_MINIMIZE);
      return;
    case WindowAction::unminimize:
      if (::IsIconic(handle)) ::ShowWindow(handle, SW_RESTORE);
      return;
    case WindowAction::show:
      ::ShowWindow(handle, SW_SHOW);
      return;
    case WindowAction::hide:
      ::ShowWindow(handle, SW_HIDE);
      return;
    case WindowAction::focus:
      // Bringing a minimised window to the foreground would leave it minimised, so it is restored
      // first.
      if (::IsIconic(handle)) ::ShowWindow(handle, SW_RESTORE);
      ::SetForegroundWindow(handle);
      return;
    // WM_DESTROY is handled inside this call, so `native` must not be used after it. The system
    // lets only the thread that created a window destroy it.
    case WindowAction::close:
      ::DestroyWindow(handle);
      return;  // WM_DESTROY reports it
  }
}

bool WebView2Platform::prefers_dark_theme() {
  // The "app mode" of Settings → Personalisation → Colours; no value (older systems) is light.
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read = ::RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // A failed read, including a value that is not a DWORD, counts as light.
  return read == ERROR_SUCCESS && light == 0;
}

std::vector<Monitor> WebView2Platform::monitors() {
  std::vector<Monitor> all;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR handle, HDC, LPRECT, LPARAM data) -> BOOL {
        auto& list = *reinterpret_cast<std::vector<Monitor>*>(data);
        return guarded("listing monitors", TRUE, [&] {
          // A monitor that cannot be read, perhaps just unplugged, is skipped; TRUE keeps the
          // enumeration going.
          if (auto monitor = monitor_of(handle)) list.push_back(std::move(*monitor));
          return TRUE;
        });
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

std::optional<Monitor> WebView2Platform::primary_monitor() {
  // The primary monitor's top left corner is the origin of the virtual screen, so the point (0, 0)
  // is on it.
  return monitor_of(::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::optional<Monitor> WebView2Platform::monitor_of_window(NativeWindow& native) {
  // Empty when the window lies outside every monitor, not the nearest one.
  return monitor_of(::MonitorFromWindow(native.handle(), MONITOR_DEFAULTTONULL));
}

std::optional<Monitor> WebView2Platform::monitor_at(Point point) {
  return monitor_of(::MonitorFromPoint({point.x, point.y}, MONITOR_DEFAULTTONULL));
}

Point WebView2Platform::cursor_position() {
  POINT point{0, 0};
  ::GetCursorPos(&point);
  return {point.x, point.y};
}

}  // namespace veltrisca::shell::webview2

namespace veltrisca::shell {

// A fullscreen window has no frame: the change waits in the style it gets back.
void NativeWindow::set_frame_bits(LONG_PTR bits, bool on) {
  if (!fullscreen_) return webview2::set_style_bits(window_, bits, on);
  style_before_fullscreen_ =
      on ? (style_before_fullscreen_ | bits) : (style_before_fullscreen_ & ~bits);
}

LONG_PTR NativeWindow::framed_style() const {
  // In fullscreen the live style has no frame, so the answer is the frame the window will get
  // back, with any change made meanwhile.
  return fullscreen_ ? style_before_fullscreen_ : ::GetWindowLongPtrW(window_, GWL_STYLE);
}

void NativeWindow::set_fullscreen(bool on) {
  // Entering twice would save the frameless style and the fullscreen placement over the real ones,
  // and the frame would be lost.
  if (on == fullscreen_) return;
  if (on) {
    style_before_fullscreen_ = ::GetWindowLongPtrW(window_, GWL_STYLE);
    // GetWindowPlacement needs the length set beforehand. The placement holds the normal rectangle
    // as well as the maximised state, so both return on leaving.
    before_fullscreen_.length = sizeof before_fullscreen_;
    ::GetWindowPlacement(window_, &before_fullscreen_);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
    ::SetWindowLongPtrW(
        window_, GWL_STYLE,
        (style_before_fullscreen_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    // The whole monitor, not its work area, so that the window covers the taskbar too.
    const RECT& area = info.rcMonitor;
    ::SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    ::SetWindowLongPtrW(window_, GWL_STYLE, style_before_fullscreen_);
    ::SetWindowPlacement(window_, &before_fullscreen_);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  // Changed last: messages sent during the switch still see the old value.
  fullscreen_ = on;
}

}  // namespace veltrisca::shell

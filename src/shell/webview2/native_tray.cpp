// Tray icons: the notification area's icons, owned by the hidden window, which gets their
// clicks as the tray message (the icon's number in wParam, the mouse message in lParam).
#include <windows.h>
#include <shellapi.h>

#include "shell/app_state.hpp"
#include "shell/seam/native_events.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/native_objects.hpp"

namespace veltrisca::shell {

struct NativeTray {
  webview2::WebView2Platform* backend = nullptr;
  UINT number = 0;
  ResourceId id = 0;
  webview2::OwnedIcon icon;
  std::wstring tooltip;
  bool wanted = false;  // the shell's wish; an add the system refused is tried again
  bool shown = false;   // added to the notification area
  NOTIFYICONDATAW handed{};  // what the system last accepted for the icon

  NOTIFYICONDATAW data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = backend->message_window();
    data.uID = number;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = webview2::tray_message;
    data.hIcon = icon.get();
    // The system keeps at most 127 characters of a tooltip.
    tooltip.copy(data.szTip, std::size(data.szTip) - 1);
    return data;
  }

  void show(bool visible) {
    wanted = visible;
    if (visible == shown) return;
    NOTIFYICONDATAW notify = data();
    if (::Shell_NotifyIconW(visible ? NIM_ADD : NIM_DELETE, &notify) == FALSE) return;
    shown = visible;
    if (visible) handed = notify;
  }

  void update() {
    if (!shown) return show(wanted);
    NOTIFYICONDATAW notify = data();
    if (::Shell_NotifyIconW(NIM_MODIFY, &notify) != FALSE) handed = notify;
  }

  ~NativeTray() {
    show(false);
    backend->trays.erase(number);
  }
};

namespace webview2 {

std::shared_ptr<NativeTray> WebView2Platform::create_tray(ResourceId id) {
  auto tray = std::make_shared<NativeTray>();
  tray->backend = this;
  tray->id = id;
  do {
    tray->number = next_tray++;
  } while (trays.contains(tray->number));
  trays[tray->number] = tray.get();
  tray->show(true);
  return tray;
}

void WebView2Platform::set_tray_icon(NativeTray& tray, const Image* icon) {
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  tray.icon = icon ? icon_of(*icon, size, size) : nullptr;
  tray.update();
}

void WebView2Platform::set_tray_tooltip(NativeTray& tray, const std::string& text) {
  tray.tooltip = wide(text);
  tray.update();
}

// The notification area shows no titles; the tooltip is what names the icon there.
void WebView2Platform::set_tray_title(NativeTray&, const std::string&) {}

void WebView2Platform::set_tray_visible(NativeTray& tray, bool visible) {
  tray.show(visible);
}

void WebView2Platform::add_trays_again() {
  // With those whose first add failed (no taskbar yet when they were made).
  for (const auto& [number, tray] : trays) {
    if (!tray->wanted) continue;
    NOTIFYICONDATAW notify = tray->data();
    if (::Shell_NotifyIconW(NIM_ADD, &notify) == FALSE) continue;
    tray->shown = true;
    tray->handed = notify;
  }
}

void WebView2Platform::remove_trays() {
  for (const auto& [number, tray] : trays) tray->show(false);
}

void WebView2Platform::tray_notification(UINT number, UINT event) {
  const auto found = trays.find(number);
  if (found == trays.end()) return;
  TrayButton button;
  if (event == WM_LBUTTONUP)
    button = TrayButton::left;
  else if (event == WM_RBUTTONUP)
    button = TrayButton::right;
  else
    return;
  if (const auto app = this->app()) tray_clicked(app, found->second->id, button);
}

UINT number_of(const NativeTray& tray) { return tray.number; }
NOTIFYICONDATAW last_notification(const NativeTray& tray) { return tray.handed; }

}  // namespace webview2
}  // namespace veltrisca::shell

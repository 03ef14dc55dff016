// The WebView2 backend's Win32 objects read back from the system: the menus' entries, the
// windows' accelerator tables, the notification area and the display.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <utility>

#include "contract/platform_contract.hpp"
#include "contract/readback.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/com_object.hpp"
#include "shell/webview2/native_objects.hpp"

namespace veltrisca::contract {
namespace {

using namespace shell;

// The cast is unchecked, so harness.platform must already point at a WebView2Platform before a
// helper here is called.
webview2::WebView2Platform& native_backend() {
  return static_cast<webview2::WebView2Platform&>(*harness.platform);
}

// Win32's "&File\tCtrl+K" in the seam's notation, "_File": the shortcut after the tab is read
// from the accelerator table instead.
std::string seam_text(std::wstring_view text) {
  // For example, "&Save && E_xit\tCtrl+S" becomes "_Save & E__xit": the mnemonic mark changes, a
  // literal ampersand loses its double, a literal underscore gains one, and the copy stops at the
  // tab.
  std::wstring out;
  for (std::size_t i = 0; i < text.size() && text[i] != L'\t'; ++i) {
    // The doubled ampersand has to be tested before the single one, or "&&" would come out as two
    // mnemonic marks. The extra increment skips its second half.
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') {
      out += L'&';
      ++i;
    } else if (text[i] == L'&') {
      out += L'_';
    } else if (text[i] == L'_') {
      out += L"__";
    } else {
      out += text[i];
    }
  }
  return webview2::narrow(out);
}

// The name GDK gives the key of this virtual-key code, for the contract's comparisons.
std::string gdk_name(WORD key) {
  // The virtual-key codes of digits and letters equal their ASCII codes, so the code itself is the
  // character.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  // The function keys have consecutive codes: VK_F5 - VK_F1 + 1 is 5, giving "F5".
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  constexpr std::pair<WORD, const char*> named[] = {
      {VK_RETURN, "Return"},   {VK_ESCAPE, "Escape"},   {VK_TAB, "Tab"},        {VK_SPACE, "space"},
      {VK_BACK, "BackSpace"},  {VK_DELETE, "Delete"},   {VK_INSERT, "Insert"},  {VK_HOME, "Home"},
      {VK_END, "End"},         {VK_PRIOR, "Page_Up"},   {VK_NEXT, "Page_Down"}, {VK_LEFT, "Left"},
      {VK_RIGHT, "Right"},     {VK_UP, "Up"},           {VK_DOWN, "Down"},      {VK_OEM_PLUS, "plus"},
      {VK_OEM_MINUS, "minus"}, {VK_OEM_COMMA, "comma"}, {VK_OEM_PERIOD, "period"},
  };
  for (const auto& [code, name] : named)
    if (code == key) return name;
  // A key outside the table still gets a distinct text, so a failed comparison shows which code
  // was found.
  return "virtual key " + std::to_string(key);
}

// A bitmap's pixels as RGBA, as the system hands them out (32 bits, top-down).
Image image_of(HBITMAP bitmap) {
  // A null or unreadable bitmap gives an empty Image.
  BITMAP size{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof size, &size) == 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.bmWidth;
  // The negative height asks GetDIBits for the top row first; a positive one would deliver the
  // picture upside down.
  info.bmiHeader.biHeight = -size.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  Image image{size.bmWidth, size.bmHeight, {}};
  // Rows of 32-bit pixels need no padding, so four bytes per pixel is the exact size. The cast
  // comes first so that the product is computed as size_t.
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(size.bmWidth) * size.bmHeight * 4);
  HDC screen = ::GetDC(nullptr);
  const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.bmHeight), bgra.data(),
                               &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  // A partial copy counts as a failure instead of passing as a picture with blank rows.
  if (rows != size.bmHeight) return {};
  // The system stores blue first: the bytes 10, 20, 30, 255 are appended as 30, 20, 10, 255.
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    image.rgba.insert(image.rgba.end(), {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]});
  return image;
}

// Reads one entry by position. Callers that don't need the caption pass a null text and get by
// with a single query.
MENUITEMINFOW entry(HMENU menu, UINT position, std::wstring* text) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_BITMAP | MIIM_STRING;
  ::GetMenuItemInfoW(menu, position, TRUE, &info);  // the text's length
  if (text != nullptr) {
    // The first query leaves the length without its terminator in cch: "Open" gives 4, so the
    // buffer and the count passed to the second query are both 5.
    text->assign(info.cch + 1, L'\0');
    info.dwTypeData = text->data();
    info.cch += 1;
    ::GetMenuItemInfoW(menu, position, TRUE, &info);
    // Cuts off the terminator, and whatever follows it, so that the string's size is the caption's
    // length.
    text->resize(text->find(L'\0'));
  }
  return info;
}

// Walks the menu in display order. If the handle is invalid, GetMenuItemCount returns -1, the loop
// doesn't run and the list is empty.
std::vector<ShownItem> shown_items_of(HMENU menu) {
  std::vector<ShownItem> items;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    std::wstring text;
    const MENUITEMINFOW info = entry(menu, static_cast<UINT>(i), &text);
    ShownItem shown;
    shown.text = seam_text(text);
    shown.enabled = (info.fState & MFS_DISABLED) == 0;
    shown.checked = (info.fState & MFS_CHECKED) != 0;
    // The system's own bitmaps (HBMMENU_*) are small numbers, never ours.
    if (reinterpret_cast<UINT_PTR>(info.hbmpItem) > 16) shown.icon = image_of(info.hbmpItem);
    if (info.hSubMenu != nullptr) {
      // The recursion reads the whole submenu, but just the captions of its direct entries are
      // kept.
      std::vector<std::string> texts;
      for (const auto& inner : shown_items_of(info.hSubMenu)) texts.push_back(inner.text);
      shown.submenu = texts;
    }
    items.push_back(std::move(shown));
  }
  return items;
}

// GetEnvironmentVariableW returns 0 for an unset variable and the required size for one that
// doesn't fit. An empty value and one longer than MAX_PATH characters therefore both count as
// absent.
std::optional<std::wstring> variable(const wchar_t* name) {
  wchar_t value[MAX_PATH + 1];
  const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return std::wstring(value, length);
}

// The shell answers NIM_MODIFY only for an icon it has; with no flags it changes nothing.
bool in_notification_area(UINT number) {
  // The shell identifies an icon by the pair of window and number, so both must match what the
  // icon was added with.
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof probe;
  probe.hWnd = native_backend().message_window();
  probe.uID = number;
  return ::Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

}  // namespace

// Evaluates a script in the window's page and blocks until its JSON result is in, so a string
// value comes back with its quotes. An unknown window, or one without a web view, gives nullopt.
std::optional<std::string> page_value(std::string_view window, const std::string& script) {
  const webview2::NativeWindow* native = native_backend().find(window);
  if (native == nullptr || !native->view) return std::nullopt;
  struct Answer {
    bool done = false;
    std::string json;
  };
  // The handler shares ownership of the answer, so its target exists for as long as the handler
  // does.
  auto answer = std::make_shared<Answer>();
  const HRESULT started = native->view->ExecuteScript(
      webview2::wide(script).c_str(),
      webview2::callback<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, "a read-back script",
          [answer](HRESULT result, LPCWSTR json) -> HRESULT {
            // Set on failure as well, because the waiting loop ends on this flag alone. WebView2
            // delivers the completion through this thread's message queue, so the loop must keep
            // handling messages.
            answer->done = true;
            if (SUCCEEDED(result) && json != nullptr) answer->json = webview2::narrow(json);
            return S_OK;
          })
          .get());
  if (FAILED(started)) return std::nullopt;
  while (!answer->done) harness.settle();
  // A failed evaluation answers nothing; a value is never empty JSON.
  if (answer->json.empty()) return std::nullopt;
  return answer->json;
}

std::vector<ShownItem> shown_items(NativeMenu& menu) {
  return shown_items_of(webview2::handle_of(menu));
}

// Finds the item by its command identifier among the menu's direct entries; submenus aren't
// searched.
std::optional<std::size_t> shown_position(NativeMenu& menu, NativeMenuItem& item) {
  const HMENU handle = webview2::handle_of(menu);
  const int count = ::GetMenuItemCount(handle);
  for (int i = 0; i < count; ++i)
    if (entry(handle, static_cast<UINT>(i), nullptr).wID == webview2::command_of(item))
      return static_cast<std::size_t>(i);
  return std::nullopt;
}

std::optional<std::vector<ShownItem>> shown_menu_bar(std::string_view window) {
  const webview2::NativeWindow* native = native_backend().find(window);
  const HMENU bar = native != nullptr ? ::GetMenu(native->window) : nullptr;
  // No bar, or no such window, gives nullopt, whereas a bar without entries gives an empty list.
  if (bar == nullptr) return std::nullopt;
  return shown_items_of(bar);
}

// A click on a menu bar's item ends in its window's WM_COMMAND.
void choose_in_menu_bar(std::string_view window, std::size_t position) {
  const webview2::NativeWindow* native = native_backend().find(window);
  const HMENU bar = native != nullptr ? ::GetMenu(native->window) : nullptr;
  if (bar == nullptr) return;
  // GetMenuItemID returns -1 for a position out of range and for an entry that opens a submenu;
  // nothing is sent then. SendMessageW returns after the window procedure has handled the command,
  // so callers can check its effect at once.
  const UINT command = ::GetMenuItemID(bar, static_cast<int>(position));
  if (command != static_cast<UINT>(-1))
    ::SendMessageW(native->window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

std::vector<ShownShortcut> item_shortcuts(NativeMenuItem& item, std::string_view window) {
  std::vector<ShownShortcut> shortcuts;
  const webview2::NativeWindow* native = native_backend().find(window);
  if (native == nullptr || !native->accelerator_table) return shortcuts;
  const HACCEL table = native->accelerator_table.get();
  // With a null buffer, CopyAcceleratorTableW returns the number of entries, which sizes the
  // vector for the copy.
  std::vector<ACCEL> entries(static_cast<std::size_t>(::CopyAcceleratorTableW(table, nullptr, 0)));
  ::CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
  for (const ACCEL& key : entries) {
    // Without FVIRTKEY the key field holds a character code, which gdk_name would misread. An item
    // with several shortcuts yields one result for each.
    if (key.cmd != webview2::command_of(item) || (key.fVirt & FVIRTKEY) == 0) continue;
    shortcuts.push_back({(key.fVirt & FCONTROL) != 0, (key.fVirt & FSHIFT) != 0,
                         (key.fVirt & FALT) != 0, gdk_name(key.key)});
  }
  return shortcuts;
}

// Whether the icon is there is asked of the shell; its tooltip and pixels are those of the
// NOTIFYICONDATA the shell last accepted (it has no call that hands them back), the pixels read
// from that icon handle.
std::function<std::optional<ShownTray>()> tray_reader(NativeTray& tray) {
  const UINT number = webview2::number_of(tray);
  // The reader captures the number, not the tray, so it can still be called once the tray object
  // is gone.
  return [number]() -> std::optional<ShownTray> {
    // The backend's table only leads to the data it handed over; the shell answers for the rest.
    const auto found = native_backend().trays.find(number);
    // With the tray gone from the table, an icon the shell still knows is reported as shown with
    // no details, and nullopt means that it has really disappeared.
    if (found == native_backend().trays.end()) {
      if (in_notification_area(number)) return ShownTray{true, {}, std::nullopt, std::nullopt};
      return std::nullopt;
    }
    const NOTIFYICONDATAW handed = webview2::last_notification(*found->second);
    ShownTray shown;
    shown.shown = in_notification_area(number);
    shown.tooltip = webview2::narrow(handed.szTip);
    // GetIconInfo creates two new bitmaps that the caller owns; without the deletions each read
    // would leak both.
    ICONINFO info{};
    if (shown.shown && handed.hIcon != nullptr && ::GetIconInfo(handed.hIcon, &info)) {
      shown.icon = image_of(info.hbmColor);
      ::DeleteObject(info.hbmColor);
      ::DeleteObject(info.hbmMask);
    }
    return shown;  // no title: the notification area shows none
  };
}

// The virtual screen spans all monitors, so its origin is negative when one lies left of or above
// the primary.
Area desktop_area() {
  return {{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN)},
          {::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)}};
}

void move_pointer(Point to) { ::SetCursorPos(to.x, to.y); }

std::optional<std::filesystem::path> folder_from_environment(KnownFolder which) {
  const wchar_t* name = nullptr;
  switch (which) {
    case KnownFolder::temp: name = L"TMP"; break;
    case KnownFolder::config:
    case KnownFolder::data: name = L"APPDATA"; break;
    case KnownFolder::cache: name = L"LOCALAPPDATA"; break;
    default: return std::nullopt;
  }
  // An unset, empty or over-long variable gives nullopt, as an unlisted folder does.
  const auto value = variable(name);
  return value ? std::optional<std::filesystem::path>(*value) : std::nullopt;
}

void set_system_dark_theme(bool dark) {
  // The registry value has the opposite sense: dark is stored as 0 and light as 1. It is the
  // current user's setting and outlasts the process.
  const DWORD light = dark ? 0 : 1;
  ::RegSetKeyValueW(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                    L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
}

}  // namespace veltrisca::contract

// Menus in Win32. A Win32 menu holds its items by position and has no item objects, while the
// seam's items live on their own (in one menu at a time, or none): each item keeps the entry the
// system was last told of it, to write it into whichever menu shows it next. What the item is
// and shows is the portable shell's, which hands over the whole look whenever it changes. Items
// are numbered for WM_COMMAND.
#include <algorithm>
#include <memory>

#include "shell/app_state.hpp"
#include "shell/seam/guard.hpp"
#include "shell/seam/native_events.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/menu_text.hpp"
#include "shell/webview2/native_objects.hpp"

namespace veltrisca::shell {

struct NativeMenuItem {
  webview2::WebView2Platform* backend = nullptr;
  UINT command = 0;
  ResourceId id = 0;
  bool check = false;    // what it is (MenuItemKind)
  bool editing = false;
  // The entry as the system was last told of it.
  std::wstring text;      // with '&' mnemonics
  std::wstring shortcut;  // shown after a tab, "Ctrl+K"
  UINT state = MFS_ENABLED | MFS_UNCHECKED;
  webview2::OwnedBitmap icon;
  NativeMenu* parent = nullptr;
  NativeMenu* submenu = nullptr;

  ~NativeMenuItem();
};

struct NativeMenu {
  webview2::WebView2Platform* backend = nullptr;
  webview2::OwnedMenu handle;
  std::vector<NativeMenuItem*> items;  // in the order the menu shows them
  NativeMenuItem* owner = nullptr;     // the item this is the submenu of
  bool bar = false;                    // made with CreateMenu: a window's menu bar
  std::string bar_of;                  // the label of the window showing it as its bar
  // Gone with the menu: a job posted for it (a popup) finds out whether it still exists.
  std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);

  ~NativeMenu();
};

namespace webview2 {
namespace {

void redraw_bar(const NativeMenu& menu) {
  if (menu.bar_of.empty()) return;
  if (NativeWindow* window = menu.backend->find(menu.bar_of)) ::DrawMenuBar(window->window);
}

// What the system is told of an item; `label` must outlive the call that takes it.
MENUITEMINFOW info_of(const NativeMenuItem& item, std::wstring& label) {
  label = item.shortcut.empty() ? item.text : item.text + L"\t" + item.shortcut;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_BITMAP;
  info.fType = MFT_STRING;
  info.fState = item.state;
  info.wID = item.command;
  info.hSubMenu = item.submenu ? item.submenu->handle.get() : nullptr;
  info.dwTypeData = label.data();
  info.hbmpItem = item.icon.get();
  return info;
}

std::size_t position_of(const NativeMenu& menu, const NativeMenuItem& item) {
  return static_cast<std::size_t>(std::find(menu.items.begin(), menu.items.end(), &item) -
                                  menu.items.begin());
}

// Writes the item's look into the menu showing it.
void refresh(const NativeMenuItem& item) {
  if (item.parent == nullptr) return;
  std::wstring label;
  const MENUITEMINFOW info = info_of(item, label);
  ::SetMenuItemInfoW(item.parent->handle.get(), static_cast<UINT>(position_of(*item.parent, item)),
                     TRUE, &info);
  redraw_bar(*item.parent);
}

void take_out(NativeMenu& menu, NativeMenuItem& item) {
  const std::size_t position = position_of(menu, item);
  if (position == menu.items.size()) return;
  // RemoveMenu, not DeleteMenu: a submenu stays alive, it belongs to its own resource.
  ::RemoveMenu(menu.handle.get(), static_cast<UINT>(position), MF_BYPOSITION);
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  item.parent = nullptr;
  redraw_bar(menu);
}

void put_in(NativeMenu& menu, NativeMenuItem& item, std::size_t position) {
  if (item.parent != nullptr) take_out(*item.parent, item);
  position = std::min(position, menu.items.size());
  std::wstring label;
  const MENUITEMINFOW info = info_of(item, label);
  ::InsertMenuItemW(menu.handle.get(), static_cast<UINT>(position), TRUE, &info);
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), &item);
  item.parent = &menu;
  redraw_bar(menu);
}

}  // namespace
}  // namespace webview2

NativeMenuItem::~NativeMenuItem() {
  if (parent != nullptr) webview2::take_out(*parent, *this);
  if (submenu != nullptr) submenu->owner = nullptr;
  backend->menu_items.erase(command);
  // Its shortcut goes with it: kept, the key would still be taken from the page, and would
  // choose whatever item is given the number next.
  backend->drop_shortcuts(command);
}

NativeMenu::~NativeMenu() {
  // The items are resources of their own and outlive the menu.
  while (!items.empty()) webview2::take_out(*this, *items.back());
  if (owner != nullptr) {
    owner->submenu = nullptr;
    webview2::refresh(*owner);
  }
  if (!bar_of.empty()) {
    if (webview2::NativeWindow* window = backend->find(bar_of)) {
      ::SetMenu(window->window, nullptr);
      window->menu_bar = nullptr;
    }
  }
}

namespace webview2 {

std::shared_ptr<NativeMenu> WebView2Platform::create_menu() {
  auto menu = std::make_shared<NativeMenu>();
  menu->backend = this;
  menu->handle.reset(::CreatePopupMenu());
  return menu;
}

std::shared_ptr<NativeMenuItem> WebView2Platform::create_menu_item(const MenuItemKind& kind,
                                                                   const MenuItemLook& look,
                                                                   ResourceId id) {
  auto item = std::make_shared<NativeMenuItem>();
  item->backend = this;
  item->id = id;
  item->check = kind.check;
  item->editing = kind.editing;
  // Command numbers are 16 bits in WM_COMMAND: skip those still in use when they wrap.
  do {
    item->command = next_command;
    next_command = next_command >= 0xEFFF ? 1 : next_command + 1;
  } while (menu_items.contains(item->command));
  menu_items[item->command] = item.get();
  update_menu_item(*item, look);
  return item;
}

void WebView2Platform::insert_menu_item(NativeMenu& menu, NativeMenuItem& item,
                                        std::size_t position) {
  put_in(menu, item, position);
}

void WebView2Platform::remove_menu_item(NativeMenu& menu, NativeMenuItem& item) {
  if (item.parent == &menu) take_out(menu, item);
}

void WebView2Platform::set_submenu(NativeMenuItem& item, NativeMenu& submenu) {
  // A Win32 menu opens from one item only.
  if (submenu.owner != nullptr && submenu.owner != &item) {
    submenu.owner->submenu = nullptr;
    refresh(*submenu.owner);
  }
  if (item.submenu != nullptr && item.submenu != &submenu) item.submenu->owner = nullptr;
  item.submenu = &submenu;
  submenu.owner = &item;
  refresh(item);
}

void WebView2Platform::update_menu_item(NativeMenuItem& item, const MenuItemLook& look) {
  item.text = wide(menu_text(look.text));
  // Win32 marks any item it is told to; only a check item may show one.
  item.state = (look.enabled ? MFS_ENABLED : MFS_DISABLED) |
               (item.check && look.checked ? MFS_CHECKED : MFS_UNCHECKED);
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  item.icon = look.icon ? bitmap_of(*look.icon, size, size) : nullptr;
  refresh(item);
}

bool WebView2Platform::add_menu_item_accelerator(NativeMenuItem& item, std::string_view label,
                                                 const Shortcut& shortcut) {
  NativeWindow* native = find(label);
  if (native == nullptr) return false;
  drop_shortcuts(item.command);  // an item has one shortcut: a new one replaces the old
  native->accelerators.push_back(accelerator_of(shortcut, static_cast<WORD>(item.command)));
  native->accelerator_table.reset(::CreateAcceleratorTableW(
      native->accelerators.data(), static_cast<int>(native->accelerators.size())));
  item.shortcut = wide(shortcut_label(shortcut));
  refresh(item);
  return true;
}

void WebView2Platform::drop_shortcuts(UINT command) {
  for (const auto& native : windows_) {
    if (std::erase_if(native->accelerators, [&](const ACCEL& key) { return key.cmd == command; }) == 0)
      continue;
    native->accelerator_table.reset(
        native->accelerators.empty()
            ? nullptr
            : ::CreateAcceleratorTableW(native->accelerators.data(),
                                        static_cast<int>(native->accelerators.size())));
  }
}

bool WebView2Platform::translate_accelerator(MSG& message) const {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  const NativeWindow* native = find(::GetAncestor(message.hwnd, GA_ROOT));
  return native != nullptr && native->accelerator_table &&
         ::TranslateAcceleratorW(native->window, native->accelerator_table.get(), &message) != 0;
}

bool WebView2Platform::runtime_keeps_shortcut(UINT command) const {
  const auto found = menu_items.find(command);
  return found != menu_items.end() && found->second->editing;
}

void WebView2Platform::menu_command(UINT command, bool runtime_edited) {
  const auto found = menu_items.find(command);
  if (found == menu_items.end()) return;
  // Greyed-out items and check marks are the shell's to judge and to toggle.
  if (const auto app = this->app()) menu_item_chosen(app, found->second->id, runtime_edited);
}

// The menu's items move into a menu made as a bar.
void WebView2Platform::set_menu_bar(std::string_view label, NativeMenu& menu,
                                    NativeMenu* replaced) {
  NativeWindow& native = window(label);
  if (!menu.bar) {
    OwnedMenu bar(::CreateMenu());
    const std::vector<NativeMenuItem*> items = menu.items;
    while (!menu.items.empty()) take_out(menu, *menu.items.back());
    std::swap(menu.handle, bar);  // the old popup menu, now empty, goes with `bar`
    menu.bar = true;
    for (std::size_t i = 0; i < items.size(); ++i) put_in(menu, *items[i], i);
  }
  if (!menu.bar_of.empty() && menu.bar_of != label) {
    if (NativeWindow* other = find(menu.bar_of))
      ::SetMenu(other->window, nullptr), other->menu_bar = nullptr;
  }
  if (replaced != nullptr && replaced != &menu && replaced->bar_of == label)
    replaced->bar_of.clear();
  ::SetMenu(native.window, menu.handle.get());
  native.menu_bar = menu.handle.get();
  menu.bar_of = std::string(label);
  ::DrawMenuBar(native.window);
}

// Started from a job of its own: the menu's modal loop never runs inside a web view's handler.
void WebView2Platform::popup_menu(NativeMenu& menu) {
  if (menu.bar) return;
  // The menu, not its handle, is looked at when the job runs: a menu dropped meanwhile shows
  // nothing, where its handle could by then name another menu.
  post([this, menu = &menu, alive = std::weak_ptr<const bool>(menu.alive)] {
    if (alive.expired() || menu->bar) return;
    const HMENU handle = menu->handle.get();
    HWND owner = windows_.empty() ? message_window() : windows_.front()->window;
    if (HWND active = ::GetActiveWindow(); find(active) != nullptr) owner = active;
    POINT at{0, 0};
    ::GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
    ::SetForegroundWindow(owner);
    const auto chosen = static_cast<UINT>(::TrackPopupMenuEx(
        handle, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, owner, nullptr));
    if (chosen != 0) menu_command(chosen);
  });
}

HMENU handle_of(const NativeMenu& menu) { return menu.handle.get(); }
UINT command_of(const NativeMenuItem& item) { return item.command; }

}  // namespace webview2
}  // namespace veltrisca::shell

// Menus: built from item descriptions, shown as a pop-up or as the window's menu bar. Choosing
// an item emits the event "menu" (payload: the item's id) to every listener. Menus and items are
// resources of the page; an item's place in a menu is its entry's place in the resource table,
// and what an item is and shows (id, kind, text, state, check mark, icon) is kept here: the
// backend is handed the whole look whenever it changes, and only shows it.
#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/json_text.hpp"
#include "shell/modules/modules.hpp"
#include "shell/modules/shortcut_text.hpp"
#include "shell/seam/native_events.hpp"

namespace veltrisca::shell {

// The native menu and whether it has ever been a bar. The flag is set by install_as_bar and not
// cleared when another menu replaces this one, so such a menu can no longer pop up.
struct MenuRecord {
  std::shared_ptr<NativeMenu> native;
  bool bar = false;  // shown as a window's menu bar: it stays one
};

// One item, whether or not it is in a menu at the moment. The native part is null only briefly
// inside create_item, until the record has an id to hand to the backend.
struct MenuItemRecord {
  std::shared_ptr<NativeMenuItem> native;
  std::string id;
  std::string window;  // where its editing command runs and its accelerator works
  // Fixed at creation; it decides whether `checked` means anything.
  bool check = false;
  // Set once a menu has been attached beneath the item. An item can be both a check item and a
  // submenu, and `check` then wins.
  bool submenu = false;
  std::optional<EditingCommand> editing;
  // Its look.
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Image> icon;  // a copy: the page may close the image it came from
};

namespace {

// The icon is passed as a pointer into the record, null for none, so a look is good only while the
// record keeps that icon.
MenuItemLook look_of(const MenuItemRecord& item) {
  return {item.text, item.enabled, item.checked, item.icon ? &*item.icon : nullptr};
}

// Each setter changes the record first and then calls this, because the look is read from the
// record.
void show(Platform& platform, const MenuItemRecord& item) {
  platform.update_menu_item(*item.native, look_of(item));
}

using nlohmann::json;

// Names are compared exactly: "Cut" is known, "cut" is refused.
constexpr std::array<std::pair<std::string_view, EditingCommand>, 4> editing_commands = {{
    {"Cut", EditingCommand::cut},
    {"Copy", EditingCommand::copy},
    {"Paste", EditingCommand::paste},
    {"SelectAll", EditingCommand::select_all},
}};

// References for the length of one operation; it owns nothing and must not be kept.
struct MenuBuilder {
  detail::AppState& app;
  Platform& platform;
  const Caller& caller;
};

// Declared ahead because the calls form a circle: insert_items makes items, an item with "items"
// makes a menu, and that menu inserts its own items.
Read<ResourceId> create_item(MenuBuilder& b, const Args& spec);

// Places the items one after another and stops at the first bad one. Those already placed stay in
// the menu; new_menu deals with that by closing the menu it has just made. `menu` must be the id
// of an existing menu, as it is dereferenced unchecked.
Read<std::monostate> insert_items(MenuBuilder& b, ResourceId menu, const json& specs,
                                  std::size_t position) {
  const auto invalid = std::unexpected(invalid_argument_text("items", "a list of items"));
  if (!specs.is_array()) return invalid;
  // Refers to the native menu itself and not to its record, so adding item records below does not
  // disturb it.
  auto& native = *b.app.resources.get<MenuRecord>(menu)->native;
  // A position past the end means the end: 9 in a menu of three becomes 3.
  position = std::min(position, b.app.resources.children(menu).size());
  for (const auto& spec : specs) {
    if (!spec.is_object()) return invalid;
    const auto rid = create_item(b, Args(spec));
    if (!rid) return std::unexpected(rid.error());
    // The table is asked before the backend, so a refused item never reaches the native menu. An
    // item has one place at a time and must be removed before it is placed elsewhere.
    if (!b.app.resources.attach(menu, *rid, position))
      return std::unexpected("the item is already in a menu");
    // The same index is used in the table and in the backend, which keeps both in one order. Two
    // items inserted at 1 land at 1 and 2.
    b.platform.insert_menu_item(native, *b.app.resources.get<MenuItemRecord>(*rid)->native,
                                position++);
  }
  return std::monostate{};
}

// The menu is stored empty first, since items can only be attached to an id. If one fails, the
// menu is closed again and the page gets an error instead of a half-filled menu.
Read<ResourceId> new_menu(MenuBuilder& b, const json& items) {
  const ResourceId menu =
      b.app.resources.add(MenuRecord{b.platform.create_menu()}, b.caller.webview_label);
  if (auto added = insert_items(b, menu, items, 0); !added) {
    b.app.resources.close(menu);
    return std::unexpected(added.error());
  }
  return menu;
}

// Needs item.native to exist already. Unreadable shortcut text and a missing window give different
// errors, the second when the backend answers false.
Read<std::monostate> add_accelerator(MenuBuilder& b, MenuItemRecord& item, const std::string& text) {
  const auto shortcut = parse_shortcut(text);
  if (!shortcut) return std::unexpected("invalid argument accelerator: " + text);
  if (!b.platform.add_menu_item_accelerator(*item.native, item.window, *shortcut))
    return std::unexpected("window not found: " + item.window);
  return std::monostate{};
}

// Answers the id of an existing item or of a new one. For a new item the plain fields are read
// before anything is stored, so a bad one leaves nothing behind; the later steps close the item
// again when they fail.
Read<ResourceId> create_item(MenuBuilder& b, const Args& spec) {
  // With "rid" present, the other fields of the description are ignored.
  if (spec.has("rid")) {  // an existing item, placed again
    const auto rid = spec.get<std::uint64_t>("rid");
    if (!rid) return std::unexpected(rid.error());
    if (!b.app.resources.get<MenuItemRecord>(*rid)) return std::unexpected("no such menu item");
    return *rid;
  }
  const auto text = spec.get_or<std::string>("text", "");
  if (!text) return std::unexpected(text.error());
  // Read as JSON because presence matters: true or false makes a check item, while null or nothing
  // makes a normal one. A plain boolean with a default could not tell false from absent.
  const auto checked = spec.get_or<json>("checked", nullptr);
  if (checked && !checked->is_null() && !checked->is_boolean())
    return std::unexpected(invalid_argument_text("checked", "a boolean"));
  const auto enabled = spec.get_or<bool>("enabled", true);
  if (!enabled) return std::unexpected(enabled.error());
  const auto id = spec.get_or<std::string>("id", "");
  if (!id) return std::unexpected(id.error());
  const auto accelerator = spec.get_or<std::string>("accelerator", "");
  if (!accelerator) return std::unexpected(accelerator.error());
  const auto editing_name = spec.get_or<std::string>("editing_command", "");
  if (!editing_name) return std::unexpected(editing_name.error());
  std::optional<EditingCommand> editing;
  for (const auto& [name, command] : editing_commands)
    if (*editing_name == name) editing = command;
  // An empty name means no editing command; any other name missing from the table is an error.
  if (!editing_name->empty() && !editing)
    return std::unexpected(invalid_argument_text("editing_command", "Cut, Copy, Paste or SelectAll"));

  const bool check = checked->is_boolean();
  // Stored with a null native part because the backend's item is created with the resource id,
  // which exists only after this call.
  const ResourceId rid = b.app.resources.add(
      MenuItemRecord{nullptr, *id, b.caller.webview_label, check, false, editing, *text, *enabled,
                     check && checked->get<bool>(), std::nullopt},
      b.caller.webview_label);
  auto& item = *b.app.resources.get<MenuItemRecord>(rid);
  // An item without an id of its own goes by its resource id: 12 becomes "12". This is the text
  // the "menu" event will carry.
  if (item.id.empty()) item.id = std::to_string(rid);
  item.native = b.platform.create_menu_item({check, editing.has_value()}, look_of(item), rid);
  if (!accelerator->empty())
    if (auto added = add_accelerator(b, item, *accelerator); !added) {
      b.app.resources.close(rid);
      return std::unexpected(added.error());
    }
  if (spec.has("items")) {
    // Recursion: the nested list becomes a menu of its own, to whatever depth the description has.
    auto submenu = new_menu(b, spec.json().at("items"));
    if (!submenu) {
      b.app.resources.close(rid);
      return std::unexpected(submenu.error());
    }
    // In the table the submenu is a child of its item, just as items are children of their menu.
    b.app.resources.attach(rid, *submenu, 0);
    // Looked up anew because new_menu has added resources since `item` was taken.
    auto& added = *b.app.resources.get<MenuItemRecord>(rid);
    added.submenu = true;
    b.platform.set_submenu(*added.native, *b.app.resources.get<MenuRecord>(*submenu)->native);
  }
  return rid;
}

// The id must be that of an existing item. A check item with a submenu is reported as "check", and
// "checked" appears only for check items.
json describe(MenuBuilder& b, ResourceId rid) {
  auto& item = *b.app.resources.get<MenuItemRecord>(rid);
  json out = {{"rid", rid}, {"id", item.id}, {"text", item.text}, {"enabled", item.enabled}};
  if (item.check) {
    out["kind"] = "check";
    out["checked"] = item.checked;
  } else {
    out["kind"] = item.submenu ? "submenu" : "normal";
  }
  return out;
}

// The window's menu bar: the menu's items move into a bar above the web view.
Answer install_as_bar(MenuBuilder& b, ResourceId rid) {
  auto& menu = *b.app.resources.get<MenuRecord>(rid);
  const std::string& window = b.caller.window_label;
  const auto shown = b.app.menu_bars.find(window);
  // Installing the menu that is already shown does nothing, so the backend is never asked to
  // replace a menu with itself.
  if (shown != b.app.menu_bars.end() && shown->second == rid) return success();
  // A closed menu took itself off its window: its id is never given again.
  MenuRecord* replaced = shown == b.app.menu_bars.end()
                             ? nullptr
                             : b.app.resources.get<MenuRecord>(shown->second);
  // The backend gets the menu to take down along with the new one, or null when the window had
  // none or its menu has been closed.
  b.platform.set_menu_bar(window, *menu.native, replaced ? replaced->native.get() : nullptr);
  menu.bar = true;
  b.app.menu_bars.insert_or_assign(window, rid);
  return success();
}

// Builds a single "edit" entry with four editing items beneath it, by the same path as a page's
// own menu. It is only created: the page gets the id and still has to show it.
Answer default_menu(MenuBuilder& b) {
  const json items = json::array({
      {{"text", "_Taie"}, {"id", "cut"}, {"accelerator", "<Primary>x"}, {"editing_command", "Cut"}},
      {{"text", "_Copiaza"}, {"id", "copy"}, {"accelerator", "<Primary>c"}, {"editing_command", "Copy"}},
      {{"text", "_Lipeste"}, {"id", "paste"}, {"accelerator", "<Primary>v"}, {"editing_command", "Paste"}},
      {{"text", "_Selecteaza tot"}, {"id", "select_all"}, {"accelerator", "<Primary>a"},
       {"editing_command", "SelectAll"}},
  });
  const auto menu =
      new_menu(b, json::array({{{"text", "_Editare"}, {"id", "edit"}, {"items", items}}}));
  return menu ? value(*menu) : failure(menu.error());
}

// Handles what can be asked of an item. An empty result means the operation is not one of these,
// and menu_operation then tries the id as a menu. The id must already be known to name an item.
std::optional<Answer> item_operation(MenuBuilder& b, ResourceId rid, std::string_view op,
                                     const Args& args) {
  auto& item = *b.app.resources.get<MenuItemRecord>(rid);
  if (op == "text") return value(item.text);
  if (op == "set_text") {
    const auto text = args.get<std::string>("text");
    if (!text) return failure(text.error());
    item.text = *text;
    return show(b.platform, item), success();
  }
  // Leaving "icon" out clears the icon. The new one is found and copied before the record changes,
  // so a bad image id leaves the old icon in place.
  if (op == "set_icon") {
    std::optional<Image> icon;
    if (args.has("icon")) {
      const auto image = args.get<std::uint64_t>("icon");
      if (!image) return failure(image.error());
      const Image* held = image_by_id(b.app, *image);
      if (!held) return failure("no such image");
      icon = *held;
    }
    item.icon = std::move(icon);
    return show(b.platform, item), success();
  }
  if (op == "is_enabled") return value(item.enabled);
  if (op == "set_enabled") {
    const auto enabled = args.get<bool>("enabled");
    if (!enabled) return failure(enabled.error());
    item.enabled = *enabled;
    return show(b.platform, item), success();
  }
  if (op == "is_checked" || op == "set_checked") {
    // Refused for both operations, so a normal item never gets a check mark.
    if (!item.check) return failure("not a check item");
    if (op == "is_checked") return value(item.checked);
    const auto checked = args.get<bool>("checked");
    if (!checked) return failure(checked.error());
    item.checked = *checked;
    return show(b.platform, item), success();
  }
  if (op == "set_accelerator") {
    const auto accelerator = args.get<std::string>("accelerator");
    if (!accelerator) return failure(accelerator.error());
    auto added = add_accelerator(b, item, *accelerator);
    return added ? success() : failure(added.error());
  }
  return std::nullopt;
}

// Takes an item out of the menu but keeps it as a resource, so that its id can be used to place it
// again. "remove" names the item by id; "remove_at" goes by position and answers the id of the
// item removed.
Answer remove_item(MenuBuilder& b, ResourceId menu, std::string_view op, const Args& args) {
  const auto& items = b.app.resources.children(menu);
  ResourceId item;
  if (op == "remove") {
    const auto named = args.get<std::uint64_t>("item");
    if (!named) return failure(named.error());
    if (std::ranges::find(items, *named) == items.end())
      return failure("the item is not in this menu");
    item = *named;
  } else {
    const auto position = args.get<std::uint64_t>("position");
    if (!position) return failure(position.error());
    // Nothing at that position is no error: position 3 in a menu of three answers null.
    if (*position >= items.size()) return value(nullptr);
    item = items[*position];
  }
  b.platform.remove_menu_item(*b.app.resources.get<MenuRecord>(menu)->native,
                              *b.app.resources.get<MenuItemRecord>(item)->native);
  b.app.resources.detach(item);
  return op == "remove" ? success() : value(item);
}

}  // namespace

// Null for an unknown id, for a resource that is not a menu, and for a menu that has been a bar.
NativeMenu* popup_menu_by_id(const detail::AppState& app, ResourceId id) {
  const auto* menu = app.resources.get<MenuRecord>(id);
  return menu && !menu->bar ? menu->native.get() : nullptr;
}

// Runs a choice in order: toggle the check mark, do the editing, queue the event. With
// `engine_edited` set the editing command is skipped, so that a paste already done does not happen
// twice.
void menu_item_chosen(const std::shared_ptr<detail::AppState>& app, ResourceId item_id,
                      bool engine_edited) {
  // Null when the item has been closed by the time the choice arrives.
  auto* item = app->resources.get<MenuItemRecord>(item_id);
  // Opening a submenu is no choice; a shortcut may reach a backend while its item is greyed out.
  if (!item || (item->submenu && !item->check) || !item->enabled) return;
  if (item->check) {
    // The mark is flipped here and then shown, so the record decides and the native item follows.
    item->checked = !item->checked;
    show(*app->platform, *item);
  }
  if (item->editing && !engine_edited)
    app->platform->run_editing_command(item->window, *item->editing);
  (void)detail::queue_emission(app, {"menu", to_json_text(item->id), std::nullopt});
}

Answer menu_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                      const Args& args) {
  MenuBuilder b{app, *app.platform, caller};
  if (op == "new") {
    const auto items = args.get_or<json>("items", json::array());
    if (!items) return failure(items.error());
    const auto menu = new_menu(b, *items);
    return menu ? value(*menu) : failure(menu.error());
  }
  if (op == "create_default") return default_menu(b);
  if (op == "set_as_help_menu_for_nsapp" || op == "set_as_windows_menu_for_nsapp")
    return failure("Command menu." + std::string(op) + " is only available on macOS");

  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  // An id may name an item or a menu. Items are tried first; an item asked for a menu operation
  // such as "append" falls through and ends at "no such menu".
  if (app.resources.get<MenuItemRecord>(*rid))
    if (auto answer = item_operation(b, *rid, op, args)) return *answer;
  auto* menu = app.resources.get<MenuRecord>(*rid);
  if (!menu) return failure("no such menu");
  const auto& items = app.resources.children(*rid);
  if (op == "append" || op == "prepend" || op == "insert") {
    const auto specs = args.get_or<json>("items", json::array());
    if (!specs) return failure(specs.error());
    // Read for all three operations, so a malformed position fails even an "append". An "insert"
    // without one goes to the front.
    auto position = args.get_or<std::uint64_t>("position", 0);
    if (!position) return failure(position.error());
    // Fixed before any item is added, so "append" to a menu of three starts at 3.
    const std::size_t at = op == "append" ? items.size() : op == "prepend" ? 0 : *position;
    const auto added = insert_items(b, *rid, *specs, at);
    return added ? success() : failure(added.error());
  }
  if (op == "remove" || op == "remove_at") return remove_item(b, *rid, op, args);
  if (op == "items") {
    json all = json::array();
    for (const ResourceId item : items) all.push_back(describe(b, item));
    return value(all);
  }
  if (op == "get") {
    const auto id = args.get<std::string>("id");
    if (!id) return failure(id.error());
    // Looks only at the menu's own items, not inside submenus. The first match wins, and none
    // answers null.
    for (const ResourceId item : items)
      if (app.resources.get<MenuItemRecord>(item)->id == *id) return value(describe(b, item));
    return value(nullptr);
  }
  if (op == "popup") {
    if (menu->bar) return failure("the menu is the window's menu bar");
    return app.platform->popup_menu(*menu->native), success();
  }
  // Both names do the same here: the menu becomes the bar of the calling window.
  if (op == "set_as_app_menu" || op == "set_as_window_menu") return install_as_bar(b, *rid);
  return failure(not_found_text("menu." + std::string(op)));
}

}  // namespace veltrisca::shell

// Menus: built from item descriptions, shown as a pop-up or as the window's menu bar. Choosing
// an item emits the event "menu" (payload: the item's id) to every listener. Menus and items are
// resources of the page; an item's place in a menu is its entry's place in the resource table.
#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

using nlohmann::json;

// A new GTK widget has a floating reference. Sinking it leaves one full reference, which the
// returned pointer takes over, so the widget lives on while no container holds it.
GObjectPtr<GtkWidget> own(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return GObjectPtr<GtkWidget>::adopt(widget);
}

// The resource behind one menu item. Closing it takes the widget out of whatever shows it. `label`
// and `image` are plain pointers into the widget's own tree and are valid only while that tree
// holds them.
struct MenuItem {
  GObjectPtr<GtkWidget> widget;  // our reference: the item survives being taken out of a menu
  std::string id;
  GtkWidget* label = nullptr;  // the item's text, inside the item (or its icon box)
  GtkWidget* image = nullptr;  // set once the item has an icon

  MenuItem(GObjectPtr<GtkWidget> w, std::string item_id, GtkWidget* text)
      : widget(std::move(w)), id(std::move(item_id)), label(text) {}
  MenuItem(MenuItem&&) = default;
  ~MenuItem() {
    // Closing an item takes it out of the menu that shows it.
    if (!widget) return;
    if (GtkWidget* parent = gtk_widget_get_parent(widget.get()))
      gtk_container_remove(GTK_CONTAINER(parent), widget.get());
  }
};

struct Menu {
  GObjectPtr<GtkWidget> shell;  // a GtkMenu, or the GtkMenuBar it was turned into

  explicit Menu(GObjectPtr<GtkWidget> s) : shell(std::move(s)) {}
  Menu(Menu&&) = default;
  ~Menu() {
    if (!shell) return;
    // The items are resources of their own and outlive the menu.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell.get()));
    // GTK hands out a copy of the child list, so removals do not disturb the walk. The children
    // must go before the destroy below, which would destroy them along with the menu.
    for (GList* c = children; c; c = c->next)
      gtk_container_remove(GTK_CONTAINER(shell.get()), GTK_WIDGET(c->data));
    g_list_free(children);
    gtk_widget_destroy(shell.get());  // also takes a menu bar out of its window
  }
};

// What a choice needs, one per connected item. It owns neither app nor web view: the app is locked
// and the web view looked up by label when the choice arrives, as either may be gone by then.
struct Activation {
  std::weak_ptr<detail::AppState> app;
  std::string id;
  std::string webview;
  std::optional<std::string> editing_command;
};

// Runs for a click and for an accelerator key. An editing command goes to its web view first, then
// the event is queued, even if that web view no longer exists.
void on_activate(GtkMenuItem* item, gpointer data) {
  guarded("a menu choice", [&] {
    const auto& activation = *static_cast<Activation*>(data);
    const auto app = activation.app.lock();
    if (!app) return;
    // GTK also activates an item that merely opens its submenu, and that is no choice. A check
    // item is let through even with a submenu.
    if (!GTK_IS_CHECK_MENU_ITEM(item) && gtk_menu_item_get_submenu(item)) return;
    if (activation.editing_command) {
      auto& backend = static_cast<GtkPlatform&>(*app->platform);
      if (WebView* webview = backend.find(activation.webview))
        webkit_web_view_execute_editing_command(webview->view, activation.editing_command->c_str());
    }
    (void)detail::queue_emission(app, {"menu", to_json_text(activation.id), std::nullopt});
  });
}

// The context handed down while building. It holds references only, so it must not outlive the
// operation that made it.
struct Builder {
  GtkPlatform& backend;
  WebView& caller;
  detail::AppState& app;
};

// Declared early because building is recursive: insert_items() calls create_item(), which calls
// new_menu() for a submenu, which calls insert_items() again.
Read<ResourceId> create_item(Builder& b, const Args& spec);

// Places the items one after another from `position` on, in the resource table and in the GTK menu
// alike. Both must keep the same order, since a page's positions are looked up in the table. A bad
// entry ends the loop; entries placed before it stay.
Read<std::monostate> insert_items(Builder& b, ResourceId menu, const json& specs,
                                  std::size_t position) {
  const auto invalid = std::unexpected(invalid_argument_text("items", "a list of items"));
  if (!specs.is_array()) return invalid;
  auto* shell = b.app.resources.get<Menu>(menu)->shell.get();
  // A position past the end means the end: 9 in a menu of three items becomes 3.
  position = std::min(position, b.app.resources.children(menu).size());
  for (const auto& spec : specs) {
    if (!spec.is_object()) return invalid;
    const auto rid = create_item(b, Args(spec));
    if (!rid) return std::unexpected(rid.error());
    // The table goes first: it refuses an item that already has a menu, and GTK must not be given
    // a widget that still has a parent.
    if (!b.app.resources.attach(menu, *rid, position))
      return std::unexpected("the item is already in a menu");
    GtkWidget* widget = b.app.resources.get<MenuItem>(*rid)->widget.get();
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell), widget, static_cast<gint>(position++));
    gtk_widget_show(widget);
  }
  return std::monostate{};
}

// Makes a pop-up menu, top-level or submenu. It is registered while still empty because
// insert_items() finds its menu by id, so a failed build has to close it again.
Read<ResourceId> new_menu(Builder& b, const json& items) {
  const ResourceId menu = b.app.resources.add(Menu(own(gtk_menu_new())), b.caller.label);
  if (auto added = insert_items(b, menu, items, 0); !added) {
    b.app.resources.close(menu);
    return std::unexpected(added.error());
  }
  return menu;
}

// Ties a key combination to the item in the caller's accelerator group. The key emits the same
// "activate" signal as a click, so on_activate() serves both.
Read<std::monostate> add_accelerator(WebView& caller, GtkWidget* item, const std::string& text) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(text.c_str(), &key, &modifiers);
  // The parser reports failure by a zero key. Empty text fails too, which is why create_item()
  // skips the call for it.
  if (key == 0) return std::unexpected("invalid argument accelerator: " + text);
  gtk_widget_add_accelerator(item, "activate", caller.accelerators, key, modifiers,
                             GTK_ACCEL_VISIBLE);
  return std::monostate{};
}

// Returns the id of an item ready to be attached: an existing one if "rid" is given, else a new
// one. The plain arguments are read before a widget is made, and the signal is connected last,
// once id and submenu are settled.
Read<ResourceId> create_item(Builder& b, const Args& spec) {
  if (spec.has("rid")) {  // an existing item, placed again
    const auto rid = spec.get<std::uint64_t>("rid");
    if (!rid) return std::unexpected(rid.error());
    if (!b.app.resources.get<MenuItem>(*rid)) return std::unexpected("no such menu item");
    return *rid;
  }
  const auto text = spec.get_or<std::string>("text", "");
  if (!text) return std::unexpected(text.error());
  // Null stands for absent: "checked": false still makes a check item, only unticked, while
  // leaving it out makes a plain one.
  const auto checked = spec.get_or<json>("checked", nullptr);
  if (checked && !checked->is_null() && !checked->is_boolean())
    return std::unexpected(invalid_argument_text("checked", "a boolean"));
  const auto enabled = spec.get_or<bool>("enabled", true);
  if (!enabled) return std::unexpected(enabled.error());
  const auto id = spec.get_or<std::string>("id", "");
  if (!id) return std::unexpected(id.error());
  const auto accelerator = spec.get_or<std::string>("accelerator", "");
  if (!accelerator) return std::unexpected(accelerator.error());
  const auto editing = spec.get_or<std::string>("editing_command", "");
  if (!editing) return std::unexpected(editing.error());

  const bool check = checked->is_boolean();
  auto widget = own(check ? gtk_check_menu_item_new_with_mnemonic(text->c_str())
                          : gtk_menu_item_new_with_mnemonic(text->c_str()));
  // Ticking activates the item, but on_activate() is not connected yet, so the initial state sends
  // no event.
  if (check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget.get()), checked->get<bool>());
  gtk_widget_set_sensitive(widget.get(), *enabled);
  if (!accelerator->empty())
    if (auto added = add_accelerator(b.caller, widget.get(), *accelerator); !added)
      return std::unexpected(added.error());
  // The constructor made the label the item's child. It is remembered now because set_item_icon()
  // may later move it into a box, and this lookup would then find the box.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget.get()));
  GtkWidget* raw = widget.get();
  const ResourceId rid =
      b.app.resources.add(MenuItem(std::move(widget), *id, label), b.caller.label);
  auto& item = *b.app.resources.get<MenuItem>(rid);
  // An item without an id gets its resource id as text: resource 17 answers to "17".
  if (item.id.empty()) item.id = std::to_string(rid);
  if (spec.has("items")) {
    auto submenu = new_menu(b, spec.json().at("items"));
    if (!submenu) {
      // The item is already registered, so it must be closed explicitly when its submenu fails.
      b.app.resources.close(rid);
      return std::unexpected(submenu.error());
    }
    b.app.resources.attach(rid, *submenu, 0);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(raw), b.app.resources.get<Menu>(*submenu)->shell.get());
  }
  auto* activation = new Activation{b.backend.app(), item.id, b.caller.label,
                                    editing->empty() ? std::nullopt : std::optional(*editing)};
  // The connection owns the activation: the lambda deletes it when the handler is disconnected, at
  // the latest when the widget goes away.
  g_signal_connect_data(raw, "activate", G_CALLBACK(on_activate), activation,
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                        GConnectFlags{});
  return rid;
}

// A page's view of an item, which must exist. The text keeps its mnemonic marks, so "_Copiaza"
// comes back with the underscore. A check item with a submenu is reported as "check".
json describe(const detail::AppState& app, ResourceId rid) {
  const auto& item = *app.resources.get<MenuItem>(rid);
  auto* widget = GTK_MENU_ITEM(item.widget.get());
  const char* label = gtk_label_get_label(GTK_LABEL(item.label));
  json out = {{"rid", rid},
              {"id", item.id},
              {"text", label ? label : ""},
              {"enabled", gtk_widget_get_sensitive(item.widget.get()) != FALSE}};
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    out["kind"] = "check";
    out["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE;
  } else {
    out["kind"] = gtk_menu_item_get_submenu(widget) ? "submenu" : "normal";
  }
  return out;
}

// The window's menu bar: the menu's items move into a bar above the web view.
Answer install_as_bar(Builder& b, ResourceId rid) {
  auto& menu = *b.app.resources.get<Menu>(rid);
  // A GtkMenu is a pop-up and cannot be packed into the layout, so the items move to a new bar.
  // This is not undone: the id names a bar from then on, and "popup" is refused.
  if (!GTK_IS_MENU_BAR(menu.shell.get())) {
    Menu bar(own(gtk_menu_bar_new()));
    for (const ResourceId item : b.app.resources.children(rid)) {
      GtkWidget* widget = b.app.resources.get<MenuItem>(item)->widget.get();
      gtk_container_remove(GTK_CONTAINER(menu.shell.get()), widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(bar.shell.get()), widget);
    }
    std::swap(menu.shell, bar.shell);  // the old, now empty, menu dies with `bar`
  }
  // Already in this window's layout; a widget with a parent cannot be packed again.
  if (b.caller.menu_bar == rid) return success();
  // The former bar only leaves the layout; its resource stays. If it was closed, its destructor
  // has already taken it out and the lookup finds nothing.
  if (b.caller.menu_bar)
    if (auto* old = b.app.resources.get<Menu>(*b.caller.menu_bar))
      gtk_container_remove(GTK_CONTAINER(b.caller.layout), old->shell.get());
  b.caller.menu_bar = rid;
  gtk_box_pack_start(GTK_BOX(b.caller.layout), menu.shell.get(), FALSE, FALSE, 0);
  gtk_widget_show_all(menu.shell.get());
  return success();
}

// Builds one "edit" submenu whose entries carry WebKit editing commands, which on_activate() runs
// in the calling web view. The answer is the menu's id; showing or installing it is left to the
// page.
Answer default_menu(Builder& b) {
  const json items = json::array({
      {{"text", "_Taie"}, {"id", "cut"}, {"accelerator", "<Primary>x"},
       {"editing_command", WEBKIT_EDITING_COMMAND_CUT}},
      {{"text", "_Copiaza"}, {"id", "copy"}, {"accelerator", "<Primary>c"},
       {"editing_command", WEBKIT_EDITING_COMMAND_COPY}},
      {{"text", "_Lipeste"}, {"id", "paste"}, {"accelerator", "<Primary>v"},
       {"editing_command", WEBKIT_EDITING_COMMAND_PASTE}},
      {{"text", "_Selecteaza tot"}, {"id", "select_all"}, {"accelerator", "<Primary>a"},
       {"editing_command", WEBKIT_EDITING_COMMAND_SELECT_ALL}},
  });
  const auto menu =
      new_menu(b, json::array({{{"text", "_Editare"}, {"id", "edit"}, {"items", items}}}));
  return menu ? value(*menu) : failure(menu.error());
}

// GTK 3 menu items have no icon of their own: the text moves into a box beside an image.
Answer set_item_icon(detail::AppState& app, MenuItem& item, const Args& args) {
  GdkPixbuf* pixbuf = nullptr;
  if (args.has("icon")) {
    const auto rid = args.get<std::uint64_t>("icon");
    if (!rid) return failure(rid.error());
    pixbuf = image_by_id(app, *rid);
    if (!pixbuf) return failure("no such image");
  }
  // The box is built on the first call only and stays, even after the icon is cleared.
  if (!item.image) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    item.image = gtk_image_new();
    // The removal drops the item's reference to the label, which could be the last; this one
    // bridges the gap until the box holds it.
    g_object_ref(item.label);
    gtk_container_remove(GTK_CONTAINER(item.widget.get()), item.label);
    gtk_box_pack_start(GTK_BOX(box), item.image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), item.label, TRUE, TRUE, 0);
    g_object_unref(item.label);
    gtk_container_add(GTK_CONTAINER(item.widget.get()), box);
    gtk_widget_show_all(box);
  }
  if (!pixbuf) {
    gtk_image_clear(GTK_IMAGE(item.image));
    return success();
  }
  // Scaled to 16 by 16 whatever the proportions: a 64 by 32 image is squeezed to a square. The
  // image widget takes its own reference, so ours ends here.
  auto icon = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(item.image), icon.get());
  return success();
}

// The caller has checked that the item exists. An empty result means the operation is not one for
// items, and menu_operation() then tries the id as a menu.
std::optional<Answer> item_operation(Builder& b, ResourceId rid, std::string_view op,
                                     const Args& args) {
  auto& item = *b.app.resources.get<MenuItem>(rid);
  auto* widget = item.widget.get();
  if (op == "text") return value(describe(b.app, rid)["text"]);
  if (op == "set_text") {
    const auto text = args.get<std::string>("text");
    if (!text) return failure(text.error());
    return gtk_label_set_text_with_mnemonic(GTK_LABEL(item.label), text->c_str()), success();
  }
  if (op == "set_icon") return set_item_icon(b.app, item, args);
  if (op == "is_enabled") return value(gtk_widget_get_sensitive(widget) != FALSE);
  if (op == "set_enabled") {
    const auto enabled = args.get<bool>("enabled");
    if (!enabled) return failure(enabled.error());
    return gtk_widget_set_sensitive(widget, *enabled), success();
  }
  if (op == "is_checked" || op == "set_checked") {
    if (!GTK_IS_CHECK_MENU_ITEM(widget)) return failure("not a check item");
    auto* check = GTK_CHECK_MENU_ITEM(widget);
    if (op == "is_checked") return value(gtk_check_menu_item_get_active(check) != FALSE);
    const auto checked = args.get<bool>("checked");
    if (!checked) return failure(checked.error());
    // Setting the state activates the item in GTK; only a user's choice is a menu event.
    g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(on_activate), nullptr);
    // The block matches on_activate() by function, as its Activation pointer is not kept. Without
    // the unblock after it, later clicks would send no event.
    gtk_check_menu_item_set_active(check, *checked);
    g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(on_activate), nullptr);
    return success();
  }
  if (op == "set_accelerator") {
    const auto accelerator = args.get<std::string>("accelerator");
    if (!accelerator) return failure(accelerator.error());
    auto added = add_accelerator(b.caller, widget, *accelerator);
    return added ? success() : failure(added.error());
  }
  return std::nullopt;
}

}  // namespace

// Gives a borrowed widget that can be popped up, or null if the id is no menu or the menu has
// become a menu bar.
GtkWidget* popup_menu_by_id(const detail::AppState& app, ResourceId id) {
  const auto* menu = app.resources.get<Menu>(id);
  return menu && GTK_IS_MENU(menu->shell.get()) ? menu->shell.get() : nullptr;
}

// The order of the checks matters: operations without an id come first, then the id is tried as an
// item, then as a menu.
Answer menu_operation(GtkPlatform& backend, WebView& caller, std::string_view op,
                      const Args& args) {
  Builder b{backend, caller, backend.state()};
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
  if (b.app.resources.get<MenuItem>(*rid))
    if (auto answer = item_operation(b, *rid, op, args)) return *answer;
  auto* menu = b.app.resources.get<Menu>(*rid);
  if (!menu) return failure("no such menu");
  const auto& items = b.app.resources.children(*rid);
  if (op == "append" || op == "prepend" || op == "insert") {
    const auto specs = args.get_or<json>("items", json::array());
    if (!specs) return failure(specs.error());
    auto position = args.get_or<std::uint64_t>("position", 0);
    if (!position) return failure(position.error());
    // A "position" that is too large is cut down by insert_items(); "insert" without one goes to
    // the front.
    const std::size_t at = op == "append" ? items.size() : op == "prepend" ? 0 : *position;
    const auto added = insert_items(b, *rid, *specs, at);
    return added ? success() : failure(added.error());
  }
  if (op == "remove" || op == "remove_at") {
    std::optional<ResourceId> item;
    if (op == "remove") {
      const auto named = args.get<std::uint64_t>("item");
      if (!named) return failure(named.error());
      if (std::ranges::find(items, *named) == items.end())
        return failure("the item is not in this menu");
      item = *named;
    } else {
      const auto position = args.get<std::uint64_t>("position");
      if (!position) return failure(position.error());
      // A position past the end is not an error; the page gets null.
      if (*position >= items.size()) return value(nullptr);
      item = items[*position];
    }
    // The item leaves both the GTK menu and the table's child list but stays a resource, so its id
    // can be placed in a menu again.
    gtk_container_remove(GTK_CONTAINER(menu->shell.get()),
                         b.app.resources.get<MenuItem>(*item)->widget.get());
    b.app.resources.detach(*item);
    return op == "remove" ? success() : value(*item);
  }
  if (op == "items") {
    json all = json::array();
    for (const ResourceId item : items) all.push_back(describe(b.app, item));
    return value(all);
  }
  if (op == "get") {
    const auto id = args.get<std::string>("id");
    if (!id) return failure(id.error());
    // Only direct children are searched, not submenus, and the first match wins.
    for (const ResourceId item : items)
      if (b.app.resources.get<MenuItem>(item)->id == *id) return value(describe(b.app, item));
    return value(nullptr);
  }
  if (op == "popup") {
    if (!GTK_IS_MENU(menu->shell.get())) return failure("the menu is the window's menu bar");
    gtk_menu_popup_at_pointer(GTK_MENU(menu->shell.get()), nullptr);
    return success();
  }
  if (op == "set_as_app_menu" || op == "set_as_window_menu") return install_as_bar(b, *rid);
  return failure(not_found_text("menu." + std::string(op)));
}

}  // namespace veltrisca::shell::gtk

// Menus: built from item descriptions, shown as a pop-up or as the window's menu bar. Choosing
// an item emits the event "menu" (payload: the item's id) to every listener.
#include <unordered_map>

#include "shell/gtk/module_ops.hpp"

namespace veltrisca::shell::gtk {
namespace {

struct MenuItemResource {
  GObjectPtr<GtkWidget> widget;  // our reference: the item survives being taken out of a menu
  std::string id;
  GtkWidget* label = nullptr;  // the item's text, inside the item (or its icon box)
  GtkWidget* image = nullptr;  // set once the item has an icon
};

struct MenuResource {
  GObjectPtr<GtkWidget> shell;       // a GtkMenu, or the GtkMenuBar it was turned into
  std::vector<std::uint64_t> items;  // in menu order
};

std::unordered_map<std::uint64_t, MenuItemResource> menu_items;
std::unordered_map<std::uint64_t, MenuResource> menus;

GObjectPtr<GtkWidget> own(GtkWidget* widget) {
  g_object_ref_sink(widget);
  return GObjectPtr<GtkWidget>::adopt(widget);
}

struct Activation {
  std::weak_ptr<detail::AppState> app;
  std::string id;
  std::string webview_label;
  std::optional<std::string> editing_command;
};

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  const auto app = activation.app.lock();
  if (!app) return;
  if (GTK_IS_CHECK_MENU_ITEM(item) == FALSE && gtk_menu_item_get_submenu(item)) return;
  if (activation.editing_command) {
    if (WebView* webview = find_webview(activation.webview_label))
      webkit_web_view_execute_editing_command(webview->view, activation.editing_command->c_str());
  }
  (void)detail::queue_emission(app, {"menu", json(activation.id).dump(), std::nullopt});
}

std::expected<std::uint64_t, std::string> create_item(WebView& caller, const json& spec);

std::expected<void, std::string> add_accelerator(WebView& caller, GtkWidget* item,
                                                 const std::string& accelerator) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected("invalid accelerator " + accelerator);
  gtk_widget_add_accelerator(item, "activate", caller.accelerators, key, modifiers,
                             GTK_ACCEL_VISIBLE);
  return {};
}

std::expected<void, std::string> insert_items(WebView& caller, MenuResource& menu,
                                              const json& specs, std::size_t position) {
  if (!specs.is_array()) return std::unexpected("invalid items");
  position = std::min(position, menu.items.size());
  for (const auto& spec : specs) {
    auto rid = create_item(caller, spec);
    if (!rid) return std::unexpected(rid.error());
    GtkWidget* widget = menu_items.at(*rid).widget.get();
    if (gtk_widget_get_parent(widget)) return std::unexpected("the item is already in a menu");
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu.shell.get()), widget, static_cast<gint>(position));
    gtk_widget_show(widget);
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position++), *rid);
  }
  return {};
}

std::expected<std::uint64_t, std::string> create_item(WebView& caller, const json& spec) {
  if (!spec.is_object()) return std::unexpected("invalid item");
  if (const auto rid = resource_arg(spec); rid) {
    if (!menu_items.contains(*rid)) return std::unexpected("no such menu item");
    return *rid;
  }
  const std::string text = spec.value("text", "");
  const bool check = spec.contains("checked") && spec["checked"].is_boolean();
  auto widget = own(check ? gtk_check_menu_item_new_with_mnemonic(text.c_str())
                          : gtk_menu_item_new_with_mnemonic(text.c_str()));
  const auto rid = new_resource_id();
  const std::string id = spec.contains("id") && spec["id"].is_string()
                             ? spec["id"].get<std::string>()
                             : std::to_string(rid);
  if (check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget.get()), spec["checked"].get<bool>());
  gtk_widget_set_sensitive(widget.get(), spec.value("enabled", true));
  if (const auto accelerator = string_arg(spec, "accelerator")) {
    if (auto added = add_accelerator(caller, widget.get(), *accelerator); !added)
      return std::unexpected(added.error());
  }
  if (spec.contains("items")) {
    MenuResource submenu{own(gtk_menu_new()), {}};
    if (auto added = insert_items(caller, submenu, spec["items"], 0); !added)
      return std::unexpected(added.error());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget.get()), submenu.shell.get());
    menus.emplace(new_resource_id(), std::move(submenu));
  }
  auto* activation = new Activation{caller.app, id, caller.label,
                                    spec.contains("editing_command") &&
                                            spec["editing_command"].is_string()
                                        ? std::optional(spec["editing_command"].get<std::string>())
                                        : std::nullopt};
  g_signal_connect_data(widget.get(), "activate", G_CALLBACK(on_activate), activation,
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                        GConnectFlags{});
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget.get()));
  menu_items.emplace(rid, MenuItemResource{std::move(widget), id, label, nullptr});
  return rid;
}

json describe(std::uint64_t rid) {
  const auto& item = menu_items.at(rid);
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

MenuResource* menu_of(const json& args) {
  const auto rid = resource_arg(args);
  const auto it = rid ? menus.find(*rid) : menus.end();
  return it == menus.end() ? nullptr : &it->second;
}

MenuItemResource* item_of(const json& args, const char* name = "rid") {
  const auto rid = resource_arg(args, name);
  const auto it = rid ? menu_items.find(*rid) : menu_items.end();
  return it == menu_items.end() ? nullptr : &it->second;
}

Answer take_out(MenuResource& menu, std::size_t index) {
  const auto rid = menu.items.at(index);
  gtk_container_remove(GTK_CONTAINER(menu.shell.get()), menu_items.at(rid).widget.get());
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(index));
  return value(rid);
}

// The window's menu bar: the menu's items move into a bar above the web view.
Answer install_as_bar(WebView& caller, MenuResource& menu) {
  if (!GTK_IS_MENU_BAR(menu.shell.get())) {
    auto bar = own(gtk_menu_bar_new());
    for (const auto rid : menu.items) {
      GtkWidget* widget = menu_items.at(rid).widget.get();
      gtk_container_remove(GTK_CONTAINER(menu.shell.get()), widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(bar.get()), widget);
    }
    gtk_widget_destroy(menu.shell.get());
    menu.shell = std::move(bar);
  }
  if (caller.menu_bar == menu.shell.get()) return success();
  if (caller.menu_bar) gtk_container_remove(GTK_CONTAINER(caller.layout), caller.menu_bar);
  caller.menu_bar = menu.shell.get();
  gtk_box_pack_start(GTK_BOX(caller.layout), caller.menu_bar, FALSE, FALSE, 0);
  gtk_widget_show_all(caller.menu_bar);
  return success();
}

Answer default_menu(WebView& caller) {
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
  MenuResource menu{own(gtk_menu_new()), {}};
  const json edit = json::array({{{"text", "_Editare"}, {"id", "edit"}, {"items", items}}});
  if (auto added = insert_items(caller, menu, edit, 0); !added) return failure(added.error());
  const auto rid = new_resource_id();
  menus.emplace(rid, std::move(menu));
  return value(rid);
}

// GTK 3 menu items have no icon of their own: the text moves into a box beside an image.
Answer set_item_icon(MenuItemResource& item, const json& args) {
  GdkPixbuf* pixbuf = nullptr;
  if (args.contains("icon") && !args["icon"].is_null()) {
    const auto rid = resource_arg(args, "icon");
    pixbuf = rid ? image_by_rid(*rid) : nullptr;
    if (!pixbuf) return failure("no such image");
  }
  if (!item.image) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    item.image = gtk_image_new();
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
  auto icon = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR));
  gtk_image_set_from_pixbuf(GTK_IMAGE(item.image), icon.get());
  return success();
}

std::optional<Answer> item_command(WebView& caller, std::string_view op, const json& args) {
  auto* item = item_of(args);
  if (!item) return failure("no such menu item");
  auto* widget = item->widget.get();
  if (op == "text") return value(describe(*resource_arg(args))["text"]);
  if (op == "set_text") {
    const auto text = string_arg(args, "text");
    if (!text) return failure("invalid text");
    return gtk_label_set_text_with_mnemonic(GTK_LABEL(item->label), text->c_str()), success();
  }
  if (op == "set_icon") return set_item_icon(*item, args);
  if (op == "is_enabled") return value(gtk_widget_get_sensitive(widget) != FALSE);
  if (op == "set_enabled")
    return gtk_widget_set_sensitive(widget, args.value("enabled", true)), success();
  if (op == "is_checked" || op == "set_checked") {
    if (!GTK_IS_CHECK_MENU_ITEM(widget)) return failure("not a check item");
    auto* check = GTK_CHECK_MENU_ITEM(widget);
    if (op == "is_checked") return value(gtk_check_menu_item_get_active(check) != FALSE);
    // Setting the state activates the item in GTK; only a user's choice is a menu event.
    g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(on_activate), nullptr);
    gtk_check_menu_item_set_active(check, args.value("checked", false));
    g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(on_activate), nullptr);
    return success();
  }
  if (op == "set_accelerator") {
    const auto accelerator = string_arg(args, "accelerator");
    if (!accelerator) return failure("invalid accelerator");
    auto added = add_accelerator(caller, widget, *accelerator);
    return added ? success() : failure(added.error());
  }
  return std::nullopt;
}

}  // namespace

GtkWidget* popup_menu_by_rid(std::uint64_t rid) {
  const auto it = menus.find(rid);
  return it != menus.end() && GTK_IS_MENU(it->second.shell.get()) ? it->second.shell.get() : nullptr;
}

bool release_menu_resource(std::uint64_t rid) {
  if (const auto it = menus.find(rid); it != menus.end()) {
    gtk_widget_destroy(it->second.shell.get());
    menus.erase(it);
    return true;
  }
  return menu_items.erase(rid) > 0;
}

Answer menu_command(WebView& caller, std::string_view op, const json& args) {
  if (op == "new") {
    MenuResource menu{own(gtk_menu_new()), {}};
    if (auto added = insert_items(caller, menu, args.value("items", json::array()), 0); !added)
      return failure(added.error());
    const auto rid = new_resource_id();
    menus.emplace(rid, std::move(menu));
    return value(rid);
  }
  if (op == "create_default") return default_menu(caller);
  if (op == "set_as_help_menu_for_nsapp" || op == "set_as_windows_menu_for_nsapp")
    return failure("Command menu." + std::string(op) + " is only available on macOS");
  if (auto answer = menu_items.contains(resource_arg(args).value_or(0))
                        ? item_command(caller, op, args)
                        : std::nullopt)
    return *answer;

  MenuResource* menu = menu_of(args);
  if (!menu) return failure("no such menu");
  if (op == "append" || op == "prepend" || op == "insert") {
    const std::size_t position = op == "append"    ? menu->items.size()
                                 : op == "prepend" ? 0
                                                   : args.value("position", std::size_t{0});
    auto added = insert_items(caller, *menu, args.value("items", json::array()), position);
    return added ? success() : failure(added.error());
  }
  if (op == "remove") {
    const auto item = resource_arg(args, "item");
    const auto it = item ? std::ranges::find(menu->items, *item) : menu->items.end();
    if (it == menu->items.end()) return failure("the item is not in this menu");
    take_out(*menu, static_cast<std::size_t>(it - menu->items.begin()));
    return success();
  }
  if (op == "remove_at") {
    const auto position = args.value("position", std::size_t{0});
    if (position >= menu->items.size()) return value(nullptr);
    return take_out(*menu, position);
  }
  if (op == "items") {
    json all = json::array();
    for (const auto rid : menu->items) all.push_back(describe(rid));
    return value(all);
  }
  if (op == "get") {
    const auto id = string_arg(args, "id");
    for (const auto rid : menu->items)
      if (id && menu_items.at(rid).id == *id) return value(describe(rid));
    return value(nullptr);
  }
  if (op == "popup") {
    if (!GTK_IS_MENU(menu->shell.get())) return failure("the menu is the window's menu bar");
    gtk_menu_popup_at_pointer(GTK_MENU(menu->shell.get()), nullptr);
    return success();
  }
  if (op == "set_as_app_menu" || op == "set_as_window_menu") return install_as_bar(caller, *menu);
  return failure("Command menu." + std::string(op) + " not found");
}

}  // namespace veltrisca::shell::gtk

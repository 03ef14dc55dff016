// Tray icons. GTK 3's status icon is the tray it offers without a new dependency; it is
// deprecated and shows only where the desktop has an XEmbed tray, hence the pragma.
#include <unordered_map>

#include "shell/gtk/module_ops.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltrisca::shell::gtk {
namespace {

struct Tray {
  GObjectPtr<GtkStatusIcon> icon;
  std::string id;
  std::optional<std::uint64_t> menu;
  bool menu_on_left_click = true;
  std::string temp_dir;  // where other platforms write icon files; GTK takes pixbufs
  std::weak_ptr<detail::AppState> app;
};

std::unordered_map<std::uint64_t, Tray> trays;

void emit_click(const Tray& tray, const char* button) {
  if (const auto app = tray.app.lock())
    (void)detail::queue_emission(
        app, {"tray", json{{"id", tray.id}, {"button", button}}.dump(), std::nullopt});
}

void popup(const Tray& tray) {
  if (tray.menu)
    if (GtkWidget* menu = popup_menu_by_rid(*tray.menu))
      gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

Tray* tray_of(const json& args) {
  const auto rid = resource_arg(args);
  const auto it = rid ? trays.find(*rid) : trays.end();
  return it == trays.end() ? nullptr : &it->second;
}

void on_left_click(GtkStatusIcon*, gpointer data) {
  const auto it = trays.find(GPOINTER_TO_SIZE(data));
  if (it == trays.end()) return;
  emit_click(it->second, "left");
  if (it->second.menu_on_left_click) popup(it->second);
}

void on_right_click(GtkStatusIcon*, guint, guint, gpointer data) {
  const auto it = trays.find(GPOINTER_TO_SIZE(data));
  if (it == trays.end()) return;
  emit_click(it->second, "right");
  popup(it->second);
}

std::expected<void, std::string> set_icon(Tray& tray, const json& args) {
  if (!args.contains("icon") || args["icon"].is_null()) {
    gtk_status_icon_set_from_pixbuf(tray.icon.get(), nullptr);
    return {};
  }
  const auto rid = resource_arg(args, "icon");
  GdkPixbuf* image = rid ? image_by_rid(*rid) : nullptr;
  if (!image) return std::unexpected("no such image");
  gtk_status_icon_set_from_pixbuf(tray.icon.get(), image);
  return {};
}

std::expected<void, std::string> set_menu(Tray& tray, const json& args) {
  if (!args.contains("menu") || args["menu"].is_null()) {
    tray.menu.reset();
    return {};
  }
  const auto rid = resource_arg(args, "menu");
  if (!rid || !popup_menu_by_rid(*rid)) return std::unexpected("no such menu");
  tray.menu = rid;
  return {};
}

Answer describe(std::uint64_t rid) {
  const auto& tray = trays.at(rid);
  return value({{"rid", rid}, {"id", tray.id}});
}

}  // namespace

bool release_tray(std::uint64_t rid) { return trays.erase(rid) > 0; }

Answer tray_command(WebView& caller, std::string_view op, const json& args) {
  if (op == "new") {
    const auto rid = new_resource_id();
    Tray tray{GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new()),
              string_arg(args, "id").value_or(std::to_string(rid)), {}, true, {}, caller.app};
    for (const auto& [id, existing] : trays)
      if (existing.id == tray.id) return failure("a tray icon with id " + tray.id + " exists");
    if (auto icon = set_icon(tray, args); !icon) return failure(icon.error());
    if (auto menu = set_menu(tray, args); !menu) return failure(menu.error());
    tray.menu_on_left_click = args.value("showMenuOnLeftClick", true);
    if (const auto tooltip = string_arg(args, "tooltip"))
      gtk_status_icon_set_tooltip_text(tray.icon.get(), tooltip->c_str());
    if (const auto title = string_arg(args, "title"))
      gtk_status_icon_set_title(tray.icon.get(), title->c_str());
    g_signal_connect(tray.icon.get(), "activate", G_CALLBACK(on_left_click), GSIZE_TO_POINTER(rid));
    g_signal_connect(tray.icon.get(), "popup-menu", G_CALLBACK(on_right_click),
                     GSIZE_TO_POINTER(rid));
    trays.emplace(rid, std::move(tray));
    return describe(rid);
  }
  if (op == "get_by_id" || op == "remove_by_id") {
    const auto id = string_arg(args, "id");
    for (auto& [rid, tray] : trays) {
      if (!id || tray.id != *id) continue;
      if (op == "get_by_id") return describe(rid);
      trays.erase(rid);
      return value(true);
    }
    return value(op == "get_by_id" ? json(nullptr) : json(false));
  }
  Tray* tray = tray_of(args);
  if (!tray) return failure("no such tray icon");
  auto* icon = tray->icon.get();
  const auto done = [](std::expected<void, std::string> r) { return r ? success() : failure(r.error()); };
  if (op == "set_icon" || op == "set_icon_with_as_template") return done(set_icon(*tray, args));
  if (op == "set_icon_as_template") return success();  // a template image is a macOS notion
  if (op == "set_menu") return done(set_menu(*tray, args));
  if (op == "set_show_menu_on_left_click")
    return tray->menu_on_left_click = args.value("onLeft", true), success();
  if (op == "set_temp_dir_path") return tray->temp_dir = string_arg(args, "path").value_or(""), success();
  if (op == "set_title")
    return gtk_status_icon_set_title(icon, string_arg(args, "title").value_or("").c_str()), success();
  if (op == "set_tooltip")
    return gtk_status_icon_set_tooltip_text(icon, string_arg(args, "tooltip").value_or("").c_str()),
           success();
  if (op == "set_visible") return gtk_status_icon_set_visible(icon, args.value("visible", true)), success();
  return failure("Command tray." + std::string(op) + " not found");
}

}  // namespace veltrisca::shell::gtk

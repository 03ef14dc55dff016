// Tray icons. GTK 3's status icon is the tray it offers without a new dependency; it is
// deprecated and shows only where the desktop has an XEmbed tray, hence the pragma.
#include "shell/gtk/backend.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltrisca::shell::gtk {
namespace {

using nlohmann::json;

// The resource behind a tray icon. It refers to its menu by id, not by pointer, so a menu closed
// in the meantime is simply not shown on a click.
struct Tray {
  GObjectPtr<GtkStatusIcon> icon;
  std::string id;
  std::optional<ResourceId> menu;
  bool menu_on_left_click = true;
  std::string temp_dir;  // where other platforms write icon files; GTK takes pixbufs

  Tray(GObjectPtr<GtkStatusIcon> i, std::string tray_id) : icon(std::move(i)), id(std::move(tray_id)) {}
  Tray(Tray&&) = default;
  ~Tray() {
    // Hides the icon before the reference goes. This also covers a "new" that fails after the icon
    // was made; a moved-from tray has no icon to hide.
    if (icon) gtk_status_icon_set_visible(icon.get(), FALSE);
  }
};

// Owned by the signal connections; the tray is looked up again by id when a click arrives.
struct Clicks {
  // Weak, so that a connected signal does not keep the app alive.
  std::weak_ptr<detail::AppState> app;
  ResourceId rid;
};

// Queues the event first, whether or not the tray has a menu. A right click then pops the menu up
// regardless; a left click does so only if menu_on_left_click is set.
void clicked(const Clicks& clicks, const char* button, bool always_popup) {
  const auto app = clicks.app.lock();
  if (!app) return;
  const auto* tray = app->resources.get<Tray>(clicks.rid);
  if (!tray) return;
  (void)detail::queue_emission(
      app, {"tray", to_json_text({{"id", tray->id}, {"button", button}}), std::nullopt});
  if ((always_popup || tray->menu_on_left_click) && tray->menu)
    if (GtkWidget* menu = popup_menu_by_id(*app, *tray->menu))
      gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

void on_left_click(GtkStatusIcon*, gpointer data) {
  guarded("a tray click", [&] { clicked(*static_cast<Clicks*>(data), "left", false); });
}

// GTK passes a button and a time for placing a menu; they go unused because the pop-up takes the
// current event.
void on_right_click(GtkStatusIcon*, guint, guint, gpointer data) {
  guarded("a tray click", [&] { clicked(*static_cast<Clicks*>(data), "right", true); });
}

// Without an "icon" argument the icon is cleared; on an error the former icon stays. The status
// icon takes its own reference to the image, so it does not depend on the page keeping the image
// open.
Read<std::monostate> set_icon(const detail::AppState& app, Tray& tray, const Args& args) {
  if (!args.has("icon")) {
    gtk_status_icon_set_from_pixbuf(tray.icon.get(), nullptr);
    return std::monostate{};
  }
  const auto rid = args.get<std::uint64_t>("icon");
  if (!rid) return std::unexpected(rid.error());
  GdkPixbuf* image = image_by_id(app, *rid);
  if (!image) return std::unexpected("no such image");
  gtk_status_icon_set_from_pixbuf(tray.icon.get(), image);
  return std::monostate{};
}

// Without a "menu" argument the tray loses its menu. Only the id is stored, and it must name a
// pop-up at this moment; a menu that later turns into a window's bar is no longer shown.
Read<std::monostate> set_menu(const detail::AppState& app, Tray& tray, const Args& args) {
  if (!args.has("menu")) {
    tray.menu.reset();
    return std::monostate{};
  }
  const auto rid = args.get<std::uint64_t>("menu");
  if (!rid) return std::unexpected(rid.error());
  if (!popup_menu_by_id(app, *rid)) return std::unexpected("no such menu");
  tray.menu = *rid;
  return std::monostate{};
}

Answer describe(ResourceId rid, const Tray& tray) { return value({{"rid", rid}, {"id", tray.id}}); }

Answer done(const Read<std::monostate>& result) {
  return result ? success() : failure(result.error());
}

}  // namespace

Answer tray_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                      const Args& args) {
  auto& app = backend.state();
  // A plain search through the tray icons, by their text id rather than the resource id.
  const auto by_id = [&](const std::string& id) -> std::optional<ResourceId> {
    for (const ResourceId rid : app.resources.all_of<Tray>())
      if (app.resources.get<Tray>(rid)->id == id) return rid;
    return std::nullopt;
  };
  if (op == "new") {
    const auto id = args.get_or<std::string>("id", "");
    if (!id) return failure(id.error());
    // Only given ids are compared; an empty one is filled in below.
    if (!id->empty() && by_id(*id)) return failure("a tray icon with id " + *id + " exists");
    const auto left = args.get_or<bool>("showMenuOnLeftClick", true);
    if (!left) return failure(left.error());
    const auto tooltip = args.get_or<std::string>("tooltip", "");
    if (!tooltip) return failure(tooltip.error());
    const auto title = args.get_or<std::string>("title", "");
    if (!title) return failure(title.error());
    // Unlike a new widget, a status icon starts with a full reference, so it is adopted without
    // sinking.
    Tray tray(GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new()), *id);
    tray.menu_on_left_click = *left;
    if (auto icon = set_icon(app, tray, args); !icon) return failure(icon.error());
    if (auto menu = set_menu(app, tray, args); !menu) return failure(menu.error());
    if (!tooltip->empty()) gtk_status_icon_set_tooltip_text(tray.icon.get(), tooltip->c_str());
    if (!title->empty()) gtk_status_icon_set_title(tray.icon.get(), title->c_str());
    // Taken before the tray is moved into the table; the GTK object itself does not move.
    GtkStatusIcon* icon = tray.icon.get();
    const ResourceId rid = app.resources.add(std::move(tray), caller.label);
    auto& kept = *app.resources.get<Tray>(rid);
    // The fallback needs the id that add() has just given: resource 12 becomes "12".
    if (kept.id.empty()) kept.id = std::to_string(rid);
    const auto connect = [&](const char* signal, GCallback handler) {
      // Each connection gets its own Clicks and deletes it when it ends. Connecting has to wait
      // for add(), because the resource id is part of it.
      g_signal_connect_data(icon, signal, handler, new Clicks{backend.app(), rid},
                            [](gpointer data, GClosure*) { delete static_cast<Clicks*>(data); },
                            GConnectFlags{});
    };
    connect("activate", G_CALLBACK(on_left_click));
    connect("popup-menu", G_CALLBACK(on_right_click));
    return describe(rid, kept);
  }
  if (op == "get_by_id" || op == "remove_by_id") {
    const auto id = args.get<std::string>("id");
    if (!id) return failure(id.error());
    const auto rid = by_id(*id);
    if (op == "get_by_id") return rid ? describe(*rid, *app.resources.get<Tray>(*rid)) : value(nullptr);
    // An unknown id answers false, not an error.
    return value(rid && app.resources.close(*rid));
  }
  // From here on, operations name the tray by resource id.
  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  Tray* tray = app.resources.get<Tray>(*rid);
  if (!tray) return failure("no such tray icon");
  auto* icon = tray->icon.get();
  if (op == "set_icon" || op == "set_icon_with_as_template") return done(set_icon(app, *tray, args));
  if (op == "set_icon_as_template") return success();  // a template image is a macOS notion
  if (op == "set_menu") return done(set_menu(app, *tray, args));
  // A missing argument counts as empty text, and the setter is still called with it.
  const auto text_setter = [&](const char* name, auto apply) -> Answer {
    const auto text = args.get_or<std::string>(name, "");
    if (!text) return failure(text.error());
    apply(*text);
    return success();
  };
  // A missing argument counts as true, so "set_visible" alone shows the icon.
  const auto flag_setter = [&](const char* name, auto apply) -> Answer {
    const auto flag = args.get_or<bool>(name, true);
    if (!flag) return failure(flag.error());
    apply(*flag);
    return success();
  };
  if (op == "set_show_menu_on_left_click")
    return flag_setter("onLeft", [&](bool on) { tray->menu_on_left_click = on; });
  if (op == "set_temp_dir_path")
    return text_setter("path", [&](const std::string& path) { tray->temp_dir = path; });
  if (op == "set_title")
    return text_setter("title", [&](const std::string& t) { gtk_status_icon_set_title(icon, t.c_str()); });
  if (op == "set_tooltip")
    return text_setter("tooltip", [&](const std::string& t) {
      gtk_status_icon_set_tooltip_text(icon, t.c_str());
    });
  if (op == "set_visible")
    return flag_setter("visible", [&](bool on) { gtk_status_icon_set_visible(icon, on); });
  return failure(not_found_text("tray." + std::string(op)));
}

}  // namespace veltrisca::shell::gtk

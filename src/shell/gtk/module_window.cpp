// Window queries, the maximize toggle, and the changing operations (which the permission table
// refuses to pages; they exist for grants that would allow them).
#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

using nlohmann::json;

json size_of(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_of(int x, int y) { return {{"x", x}, {"y", y}}; }

json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size_of(area.width * scale, area.height * scale)},
          {"position", position_of(area.x * scale, area.y * scale)},
          {"workArea", {{"size", size_of(work.width * scale, work.height * scale)},
                        {"position", position_of(work.x * scale, work.y * scale)}}},
          {"scaleFactor", scale}};
}

GdkWindowState state_of(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

std::optional<Answer> query(const WindowConfig& config, const WebView& target, std::string_view op,
                            const Args& args) {
  auto* widget = target.window;
  auto* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const auto state = state_of(widget);

  if (op == "inner_position" || op == "outer_position") {
    int x = 0, y = 0;
    if (gdk && op == "inner_position") gdk_window_get_origin(gdk, &x, &y);
    if (gdk && op == "outer_position") {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      x = frame.x;
      y = frame.y;
    }
    return value(position_of(x * scale, y * scale));
  }
  if (op == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return value(size_of(width * scale, height * scale));
  }
  if (op == "outer_size") {
    GdkRectangle frame{};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    return value(size_of(frame.width * scale, frame.height * scale));
  }
  if (op == "scale_factor") return value(scale);
  if (op == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return value(dark ? "dark" : "light");
  }
  if (op == "title") return value(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (op == "current_monitor")
    return value(gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : json());
  if (op == "primary_monitor") return value(monitor_json(gdk_display_get_primary_monitor(display)));
  if (op == "available_monitors") {
    json all = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return value(all);
  }
  if (op == "monitor_from_point") {
    const auto x = args.get<double>("x");
    if (!x) return failure(x.error());
    const auto y = args.get<double>("y");
    if (!y) return failure(y.error());
    return value(monitor_json(gdk_display_get_monitor_at_point(
        display, static_cast<int>(*x / scale), static_cast<int>(*y / scale))));
  }
  if (op == "cursor_position") {
    int x = 0, y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return value(position_of(x * scale, y * scale));
  }
  if (op == "is_always_on_top") return value((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (op == "is_closable") return value(gtk_window_get_deletable(window) != FALSE);
  if (op == "is_decorated") return value(gtk_window_get_decorated(window) != FALSE);
  if (op == "is_enabled") return value(gtk_widget_get_sensitive(widget) != FALSE);
  if (op == "is_focused") return value(gtk_window_is_active(window) != FALSE);
  if (op == "is_fullscreen") return value((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (op == "is_resizable") return value(gtk_window_get_resizable(window) != FALSE);
  if (op == "is_maximizable")
    return value(config.maximizable && gtk_window_get_resizable(window) != FALSE);
  if (op == "is_maximized") return value(gtk_window_is_maximized(window) != FALSE);
  if (op == "is_minimizable") return value(true);
  if (op == "is_minimized") return value((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (op == "is_visible") return value(gtk_widget_get_visible(widget) != FALSE);
  if (op == "activity_name" || op == "scene_identifier")
    return failure("Command window." + std::string(op) + " is only available on mobile systems");
  return std::nullopt;
}

std::optional<Answer> change(const WindowConfig& config, const WebView& target,
                             std::string_view op, const Args& args) {
  auto* widget = target.window;
  auto* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (op == "toggle_maximize") {
    if (!config.maximizable || !gtk_window_get_resizable(window)) return success();
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return success();
  }
  if (op == "maximize") return gtk_window_maximize(window), success();
  if (op == "unmaximize") return gtk_window_unmaximize(window), success();
  if (op == "minimize") return gtk_window_iconify(window), success();
  if (op == "unminimize") return gtk_window_deiconify(window), success();
  if (op == "show") return gtk_widget_show(widget), success();
  if (op == "hide") return gtk_widget_hide(widget), success();
  if (op == "set_focus") return gtk_window_present(window), success();
  if (op == "close" || op == "destroy") return gtk_widget_destroy(widget), success();
  if (op == "set_title") {
    const auto title = args.get<std::string>("title");
    if (!title) return failure(title.error());
    return gtk_window_set_title(window, title->c_str()), success();
  }
  if (op == "set_size" || op == "set_position") {
    const bool size = op == "set_size";
    const auto a = args.get<int>(size ? "width" : "x");
    if (!a) return failure(a.error());
    const auto b = args.get<int>(size ? "height" : "y");
    if (!b) return failure(b.error());
    if (size && (*a <= 0 || *b <= 0)) return failure("invalid argument width/height: must be positive");
    if (size) gtk_window_resize(window, *a / scale, *b / scale);
    else gtk_window_move(window, *a / scale, *b / scale);
    return success();
  }
  const auto flag_setter = [&](const char* name, auto apply) -> Answer {
    const auto flag = args.get<bool>(name);
    if (!flag) return failure(flag.error());
    apply(*flag);
    return success();
  };
  if (op == "set_resizable")
    return flag_setter("resizable", [&](bool on) { gtk_window_set_resizable(window, on); });
  if (op == "set_decorations")
    return flag_setter("decorations", [&](bool on) { gtk_window_set_decorated(window, on); });
  if (op == "set_always_on_top")
    return flag_setter("alwaysOnTop", [&](bool on) { gtk_window_set_keep_above(window, on); });
  if (op == "set_fullscreen")
    return flag_setter("fullscreen", [&](bool on) {
      if (on) gtk_window_fullscreen(window);
      else gtk_window_unfullscreen(window);
    });
  return std::nullopt;
}

const WindowConfig* config_of(const detail::AppState& app, std::string_view label) {
  for (const auto& config : app.context.windows)
    if (config.label == label) return &config;
  return nullptr;
}

}  // namespace

Answer window_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                        const Args& args) {
  if (op == "get_all_windows") {
    json labels = json::array();
    for (const auto& w : backend.webviews()) labels.push_back(w->label);
    return value(labels);
  }
  const auto label = args.get_or<std::string>("label", caller.label);
  if (!label) return failure(label.error());
  const WebView* target = backend.find(*label);
  const WindowConfig* config = config_of(backend.state(), *label);
  if (!target || !config) return failure("window not found: " + *label);
  if (auto answer = query(*config, *target, op, args)) return *answer;
  if (auto answer = change(*config, *target, op, args)) return *answer;
  return failure(unavailable_text("window", op));
}

}  // namespace veltrisca::shell::gtk

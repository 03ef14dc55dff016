// Windows, their web views and the desktop around them, as GTK and GDK report them. GTK speaks
// logical pixels; the seam speaks physical ones.
#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

std::optional<Monitor> monitor_of(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? std::optional<std::string>(model) : std::nullopt,
                 {area.x * scale, area.y * scale},
                 {area.width * scale, area.height * scale},
                 {work.x * scale, work.y * scale},
                 {work.width * scale, work.height * scale},
                 scale};
}

GdkDisplay* display() { return gdk_display_get_default(); }

}  // namespace

WindowGeometry GtkPlatform::window_geometry(NativeWindow& native) {
  GtkWidget* widget = native.window;
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowGeometry geometry;
  geometry.scale = scale;
  int x = 0, y = 0, width = 0, height = 0;
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
    gdk_window_get_origin(gdk, &x, &y);
    gdk_window_get_frame_extents(gdk, &frame);
  }
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  geometry.inner_position = {x * scale, y * scale};
  geometry.outer_position = {frame.x * scale, frame.y * scale};
  geometry.inner_size = {width * scale, height * scale};
  geometry.outer_size = {frame.width * scale, frame.height * scale};
  return geometry;
}

WindowStates GtkPlatform::window_states(NativeWindow& native) {
  GtkWidget* widget = native.window;
  auto* gtk_window = GTK_WINDOW(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  return {.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0,
          .closable = gtk_window_get_deletable(gtk_window) != FALSE,
          .decorated = gtk_window_get_decorated(gtk_window) != FALSE,
          .enabled = gtk_widget_get_sensitive(widget) != FALSE,
          .focused = gtk_window_is_active(gtk_window) != FALSE,
          .fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
          .resizable = gtk_window_get_resizable(gtk_window) != FALSE,
          .maximized = gtk_window_is_maximized(gtk_window) != FALSE,
          .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
          .visible = gtk_widget_get_visible(widget) != FALSE};
}

std::string GtkPlatform::window_title(NativeWindow& native) {
  const char* title = gtk_window_get_title(GTK_WINDOW(native.window));
  return title ? title : "";
}

void GtkPlatform::set_window_title(NativeWindow& native, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(native.window), title.c_str());
}

void GtkPlatform::set_window_size(NativeWindow& native, Size size) {
  GtkWidget* widget = native.window;
  const int scale = gtk_widget_get_scale_factor(widget);
  gtk_window_resize(GTK_WINDOW(widget), size.width / scale, size.height / scale);
}

void GtkPlatform::set_window_position(NativeWindow& native, Point position) {
  GtkWidget* widget = native.window;
  const int scale = gtk_widget_get_scale_factor(widget);
  gtk_window_move(GTK_WINDOW(widget), position.x / scale, position.y / scale);
}

void GtkPlatform::set_window_switch(NativeWindow& native, WindowSwitch which, bool on) {
  auto* gtk_window = GTK_WINDOW(native.window);
  switch (which) {
    case WindowSwitch::resizable: return gtk_window_set_resizable(gtk_window, on);
    case WindowSwitch::decorated: return gtk_window_set_decorated(gtk_window, on);
    case WindowSwitch::always_on_top: return gtk_window_set_keep_above(gtk_window, on);
    case WindowSwitch::fullscreen:
      return on ? gtk_window_fullscreen(gtk_window) : gtk_window_unfullscreen(gtk_window);
  }
}

void GtkPlatform::window_action(NativeWindow& native, WindowAction action) {
  GtkWidget* widget = native.window;
  auto* gtk_window = GTK_WINDOW(widget);
  switch (action) {
    case WindowAction::maximize: return gtk_window_maximize(gtk_window);
    case WindowAction::unmaximize: return gtk_window_unmaximize(gtk_window);
    case WindowAction::minimize: return gtk_window_iconify(gtk_window);
    case WindowAction::unminimize: return gtk_window_deiconify(gtk_window);
    case WindowAction::show: return gtk_widget_show(widget);
    case WindowAction::hide: return gtk_widget_hide(widget);
    case WindowAction::focus: return gtk_window_present(gtk_window);
    case WindowAction::close: return gtk_widget_destroy(widget);
  }
}

bool GtkPlatform::prefers_dark_theme() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

std::vector<Monitor> GtkPlatform::monitors() {
  std::vector<Monitor> all;
  for (int i = 0; i < gdk_display_get_n_monitors(display()); ++i)
    if (auto monitor = monitor_of(gdk_display_get_monitor(display(), i))) all.push_back(*monitor);
  return all;
}

std::optional<Monitor> GtkPlatform::primary_monitor() {
  return monitor_of(gdk_display_get_primary_monitor(display()));
}

std::optional<Monitor> GtkPlatform::monitor_of_window(NativeWindow& native) {
  GdkWindow* gdk = gtk_widget_get_window(native.window);
  return gdk ? monitor_of(gdk_display_get_monitor_at_window(display(), gdk)) : std::nullopt;
}

std::optional<Monitor> GtkPlatform::monitor_at(Point point) {
  // GDK places monitors in logical pixels: the first window's scale converts.
  const int scale = windows_.empty() ? 1 : gtk_widget_get_scale_factor(windows_.front()->window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display(), point.x / scale, point.y / scale);
  // For a point off every monitor GDK names the nearest one; none is at that point.
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  const auto within = [](int at, int start, int length) { return at >= start && at < start + length; };
  if (!within(point.x, area.x * scale, area.width * scale) ||
      !within(point.y, area.y * scale, area.height * scale))
    return std::nullopt;
  return monitor_of(monitor);
}

Point GtkPlatform::cursor_position() {
  int x = 0, y = 0;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display()));
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = windows_.empty() ? 1 : gtk_widget_get_scale_factor(windows_.front()->window);
  return {x * scale, y * scale};
}

WebViewBounds GtkPlatform::webview_bounds(NativeWindow& native) {
  auto* widget = GTK_WIDGET(native.view);
  const int scale = gtk_widget_get_scale_factor(widget);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  return {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
}

void GtkPlatform::toggle_developer_tools(NativeWindow& native) {
  WebKitWebView* view = native.view;
  // The inspector needs the developer extras; they are off until someone asks for the tools.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
  else webkit_web_inspector_show(inspector);
}

void GtkPlatform::run_editing_command(NativeWindow& native, EditingCommand command) {
  const char* name = WEBKIT_EDITING_COMMAND_COPY;
  switch (command) {
    case EditingCommand::cut: name = WEBKIT_EDITING_COMMAND_CUT; break;
    case EditingCommand::copy: name = WEBKIT_EDITING_COMMAND_COPY; break;
    case EditingCommand::paste: name = WEBKIT_EDITING_COMMAND_PASTE; break;
    case EditingCommand::select_all: name = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
  }
  webkit_web_view_execute_editing_command(native.view, name);
}

}  // namespace veltrisca::shell::gtk

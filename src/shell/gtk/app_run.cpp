#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "shell/gtk/bench_marks.hpp"
#include "shell/gtk/local_scheme.hpp"
#include "shell/gtk/ui_loop.hpp"
#include "shell/gtk/webview.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell::gtk {
namespace {

void end_process(detail::AppState& app) {
  {
    std::lock_guard lock(app.mutex);
    app.shutting_down = true;
  }
  mark_ui_loop_ended();
  std::fflush(nullptr);
  // Command tasks still running are abandoned: nothing may wait for them, and nothing of the
  // process must run their destructors under their feet.
  std::_Exit(0);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* webview = static_cast<WebView*>(data);
  auto app = webview->app;
  bool last;
  {
    std::lock_guard lock(app->mutex);
    app->live_windows.erase(webview->window_label);
    last = app->live_windows.empty();
  }
  forget_webview(*webview);
  if (last) end_process(*app);
}

void set_window_icon(GtkWindow* window, std::span<const std::uint8_t, 1024> rgba) {
  GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

#ifdef VELTRISCA_AUTOMATION
// Test builds only: WebDriver drives the window we already have.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer) {
  auto views = all_webviews();
  return views.empty() ? nullptr : views.front()->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "veltrisca");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), nullptr);
}
#endif

GtkWidget* create_window(const std::shared_ptr<detail::AppState>& app, const WindowConfig& config,
                         WebKitWebContext* context) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
  if (config.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_window_icon(window, app->context.window_icon);

  WebView& webview = create_webview(app, config, context, widget);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), &webview);
  {
    std::lock_guard lock(app->mutex);
    app->live_windows.insert(std::string(config.label));
  }
  const std::string page = std::string(local_origin) + "/" + std::string(config.page);
  webkit_web_view_load_uri(webview.view, page.c_str());
  gtk_widget_show_all(widget);
  return widget;
}

}  // namespace
}  // namespace veltrisca::shell::gtk

namespace veltrisca::shell::platform {

std::expected<void, std::string> run_app(const std::shared_ptr<detail::AppState>& app) {
  // Desktop identity: the window's class (X11) and application id (Wayland) are the application
  // identifier, which is also the name of the installed desktop entry, so the desktop matches the
  // running window to the entry's name and icon whatever the executable or its link is called.
  g_set_prgname(app->context.identifier.c_str());
  g_set_application_name(app->context.product_name.c_str());

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display") +
                           (display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  // After start-up, which sets the class from the program name with a capital first letter.
  gdk_set_program_class(app->context.identifier.c_str());
  if (app->context.windows.empty()) return std::unexpected("no window is configured");

  // One context for the whole application, lives as long as the process.
  WebKitWebContext* context = webkit_web_context_new();
  // The window ends up showing a web UI we do not control: its web process runs sandboxed.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  gtk::register_local_scheme(context, app->context.assets);
#ifdef VELTRISCA_AUTOMATION
  if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(gtk::on_automation_started), nullptr);
  }
#endif
  for (const auto& window : app->context.windows) gtk::create_window(app, window, context);
#ifdef VELTRISCA_BENCH_MARKS
  gtk::bench::start_stall_monitor();
#endif
  gtk_main();
  return {};
}

}  // namespace veltrisca::shell::platform

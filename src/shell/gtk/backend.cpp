#include "shell/gtk/backend.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/bench_step.hpp"
#include "shell/guard.hpp"
#include "shell/gtk/bench_marks.hpp"
#include "shell/gtk/local_scheme.hpp"
#include "shell/origin.hpp"
#include "shell/page_channel.hpp"

namespace veltrisca::shell::gtk {
namespace {

gboolean run_job(gpointer data) {
  guarded("a UI job", [&] { (*static_cast<Job*>(data))(); });
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

void end_process(GtkPlatform& backend, detail::AppState& app) {
  {
    std::lock_guard lock(app.mutex);
    app.shutting_down = true;
  }
  backend.mark_loop_ended();
  std::fflush(nullptr);
  // Command tasks still running are abandoned: nothing may wait for them, and nothing of the
  // process must run their destructors under their feet.
  std::_Exit(0);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  guarded("closing a window", [&] {
    auto& webview = *static_cast<WebView*>(data);
    auto& backend = *webview.backend;
    const auto app = backend.app();
    bool last;
    {
      std::lock_guard lock(app->mutex);
      app->live_windows.erase(webview.label);
      last = app->live_windows.empty();
    }
    page_closed(app, webview.label);
    backend.forget(webview);  // disconnects this handler's data with it
    if (last) end_process(backend, *app);
  });
}

void set_window_icon(GtkWindow* window, std::span<const std::uint8_t, 1024> rgba) {
  GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

#ifdef VELTRISCA_AUTOMATION
// Test builds only: WebDriver drives the window we already have.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  const auto& views = static_cast<GtkPlatform*>(data)->webviews();
  return views.empty() ? nullptr : views.front()->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "veltrisca");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), data);
}
#endif

void create_window(GtkPlatform& backend, const WindowConfig& config) {
  auto& app = backend.state();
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
  set_window_icon(window, app.context.window_icon);

  WebView& webview = create_webview(backend, config, widget);
  webview.window_handler =
      g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), &webview);
  {
    std::lock_guard lock(app.mutex);
    app.live_windows.insert(std::string(config.label));
  }
  load_start_up_page(webview, config.page);
  gtk_widget_show_all(widget);
}

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<GtkPlatform>(); }

std::expected<void, std::string> GtkPlatform::run(const std::shared_ptr<detail::AppState>& app) {
  app_ = app;
  // Desktop identity: the window's class (X11) and application id (Wayland) are the application
  // identifier, which is also the name of the installed desktop entry, so the desktop matches the
  // running window to the entry's name and icon whatever the executable or its link is called.
  g_set_prgname(app->context.identifier.c_str());
  g_set_application_name(app->context.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display") +
                           (display ? std::string(" ") + display
                                    : std::string(" (DISPLAY is not set)")));
  }
  // After start-up, which sets the class from the program name with a capital first letter.
  gdk_set_program_class(app->context.identifier.c_str());
  bench_step("gtk");
  if (app->context.windows.empty()) return std::unexpected("no window is configured");

  context_ = make_web_context(*this, *app);
  // The window ends up showing a web UI we do not control: its web process runs sandboxed.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  register_local_scheme(context_.get(), app->context.assets);
#ifdef VELTRISCA_AUTOMATION
  if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                     this);
  }
#endif
  bench_step("web-context");
  for (const auto& window : app->context.windows) create_window(*this, window);
  bench_step("window");
#ifdef VELTRISCA_BENCH_MARKS
  bench::start_stall_monitor();
#endif
  gtk_main();
  return {};
}

bool GtkPlatform::post(Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  // Always queued, even from the UI thread itself, so a job never runs inside its caller.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job(std::move(job)), free_job);
  return true;
}

bool GtkPlatform::post_after(std::chrono::milliseconds delay, Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_job,
                     new Job(std::move(job)), free_job);
  return true;
}

bool GtkPlatform::post_when_idle(Job job) {
  if (loop_ended_.load(std::memory_order_acquire)) return false;
  // Below input and redrawing, which go first whenever they are ready.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_job, new Job(std::move(job)), free_job);
  return true;
}

namespace {
struct Evaluation {
  GtkPlatform* backend;
  std::string webview;
  Job done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  guarded("a script evaluation", [&] {
    GError* raw_error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);  // a failed evaluation (page gone) needs nothing more
    evaluation->done();
  });
}
}  // namespace

void GtkPlatform::evaluate(std::string_view webview_label, const std::string& script, Job done) {
  WebView* webview = find(webview_label);
  if (!webview) return;
  webkit_web_view_evaluate_javascript(
      webview->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      on_evaluated, new Evaluation{this, std::string(webview_label), std::move(done)});
}

void GtkPlatform::run_operation(const Caller& caller, std::string_view module,
                                std::string_view op, const Args& args, OperationDone done) {
  WebView* webview = find(caller.webview_label);
  if (!webview) return done(failure("the calling page is gone"));
  if (module == "window") return done(window_operation(*this, *webview, op, args));
  if (module == "webview") return done(webview_operation(*this, *webview, op, args));
  if (module == "image") return done(image_operation(*this, *webview, op, args));
  if (module == "menu") return done(menu_operation(*this, *webview, op, args));
  if (module == "tray") return done(tray_operation(*this, *webview, op, args));
  if (module == "opener") return opener_operation(*this, *webview, op, args, std::move(done));
  done(failure(not_found_text(std::string(module) + "." + std::string(op))));
}

std::optional<std::filesystem::path> GtkPlatform::known_folder(std::string_view name) {
  const auto special = [](GUserDirectory which) -> std::optional<std::filesystem::path> {
    const char* dir = g_get_user_special_dir(which);
    return dir ? std::optional<std::filesystem::path>(dir) : std::nullopt;
  };
  if (name == "temp") return std::filesystem::path(g_get_tmp_dir());
  if (name == "config") return std::filesystem::path(g_get_user_config_dir());
  if (name == "data") return std::filesystem::path(g_get_user_data_dir());
  if (name == "cache") return std::filesystem::path(g_get_user_cache_dir());
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "music") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  return std::nullopt;
}

WebView* GtkPlatform::find(std::string_view label) const {
  for (const auto& w : webviews_)
    if (w->label == label) return w.get();
  return nullptr;
}

WebView* GtkPlatform::find(const WebKitWebView* view) const {
  for (const auto& w : webviews_)
    if (w->view == view) return w.get();
  return nullptr;
}

WebView& GtkPlatform::add_webview(std::unique_ptr<WebView> webview) {
  webviews_.push_back(std::move(webview));
  return *webviews_.back();
}

void GtkPlatform::forget(const WebView& webview) {
  std::erase_if(webviews_, [&](const auto& w) { return w.get() == &webview; });
}

std::string unavailable_text(std::string_view module, std::string_view op) {
  return "Command " + std::string(module) + "." + std::string(op) +
         " is not available on this platform";
}

}  // namespace veltrisca::shell::gtk

#include "shell/gtk/backend.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "shell/gtk/bench_marks.hpp"
#include "shell/gtk/local_scheme.hpp"
#include "shell/seam/bench_step.hpp"
#include "shell/seam/guard.hpp"
#include "shell/seam/test_log.hpp"

namespace veltrisca::shell::gtk {
namespace {

gboolean run_job(gpointer data) {
  guarded("a UI job", [&] { (*static_cast<Job*>(data))(); });
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

void on_window_destroyed(GtkWidget*, gpointer data) {
  guarded("closing a window", [&] {
    auto& native = *static_cast<NativeWindow*>(data);
    const Host host = native.backend->host();
    const std::string label = native.label;
    native.detach();
    host.window_closed(label);  // the shell drops the record now
  });
}

// Test builds log it: from then on the toolkit has the window on screen and handles what the
// window manager sends it, so a test's close request is sent once, not repeated on a guess.
gboolean on_window_mapped(GtkWidget*, GdkEvent*, gpointer label) {
  guarded("a window shown", [&] { test_log("window mapped", *static_cast<std::string*>(label)); });
  return FALSE;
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
  const auto& views = static_cast<GtkPlatform*>(data)->native_windows();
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

}  // namespace

std::expected<std::shared_ptr<NativeWindow>, std::string> GtkPlatform::create_window(
    const WindowOptions& options) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.size.width, options.size.height);
  GdkGeometry limits{};
  limits.min_width = options.min_size.width;
  limits.min_height = options.min_size.height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, options.resizable);
  if (options.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_window_icon(window, host_.identity().window_icon);

  auto native = create_webview(*this, options, widget);
  native->window_handler =
      g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), native.get());
  g_signal_connect_data(widget, "map-event", G_CALLBACK(on_window_mapped),
                        new std::string(options.label),
                        [](gpointer label, GClosure*) { delete static_cast<std::string*>(label); },
                        GConnectFlags(0));
  return native;
}

void GtkPlatform::load(NativeWindow& window, const std::string& address) {
  if (window.view) webkit_web_view_load_uri(window.view, address.c_str());
}

void GtkPlatform::show_window(NativeWindow& window) {
  if (window.window) gtk_widget_show_all(window.window);
}

std::expected<void, std::string> GtkPlatform::start(Host host) {
  host_ = std::move(host);
  const Identity identity = host_.identity();
  // Desktop identity: the window's class (X11) and application id (Wayland) are the application
  // identifier, which is also the name of the installed desktop entry, so the desktop matches the
  // running window to the entry's name and icon whatever the executable or its link is called.
  g_set_prgname(identity.identifier.c_str());
  g_set_application_name(identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display") +
                           (display ? std::string(" ") + display
                                    : std::string(" (DISPLAY is not set)")));
  }
  // After start-up, which sets the class from the program name with a capital first letter.
  gdk_set_program_class(identity.identifier.c_str());
  bench_step("gtk");

  auto context = make_web_context(*this);
  if (!context) return std::unexpected(context.error());
  context_ = std::move(*context);
  // The window ends up showing a web UI we do not control: its web process runs sandboxed.
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  register_local_scheme(context_.get(), host_);
#ifdef VELTRISCA_AUTOMATION
  if (g_getenv("WEBKIT_INSPECTOR_SERVER")) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                     this);
  }
#endif
  bench_step("web-context");
  return {};
}

std::expected<void, std::string> GtkPlatform::run_loop() {
#ifdef VELTRISCA_BENCH_MARKS
  bench::start_stall_monitor();
#endif
  if (!end_requested_) gtk_main();
  return {};
}

void GtkPlatform::end_loop() {
  if (gtk_main_level() > 0)
    gtk_main_quit();
  else
    end_requested_ = true;
}

void GtkPlatform::end_process() {
  loop_ended_.store(true, std::memory_order_release);
  std::fflush(nullptr);
  // Nothing of the process must run destructors under the feet of tasks still running.
  std::_Exit(0);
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

void GtkPlatform::evaluate(NativeWindow& native, const std::string& script, Job done) {
  webkit_web_view_evaluate_javascript(
      native.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      on_evaluated, new Evaluation{std::move(done)});
}

std::optional<std::filesystem::path> GtkPlatform::known_folder(KnownFolder which) {
  const auto special = [](GUserDirectory kind) -> std::optional<std::filesystem::path> {
    const char* dir = g_get_user_special_dir(kind);
    return dir ? std::optional<std::filesystem::path>(dir) : std::nullopt;
  };
  switch (which) {
    case KnownFolder::temp: return std::filesystem::path(g_get_tmp_dir());
    case KnownFolder::config: return std::filesystem::path(g_get_user_config_dir());
    case KnownFolder::data: return std::filesystem::path(g_get_user_data_dir());
    case KnownFolder::cache: return std::filesystem::path(g_get_user_cache_dir());
    case KnownFolder::desktop: return special(G_USER_DIRECTORY_DESKTOP);
    case KnownFolder::document: return special(G_USER_DIRECTORY_DOCUMENTS);
    case KnownFolder::download: return special(G_USER_DIRECTORY_DOWNLOAD);
    case KnownFolder::music: return special(G_USER_DIRECTORY_MUSIC);
    case KnownFolder::picture: return special(G_USER_DIRECTORY_PICTURES);
    case KnownFolder::video: return special(G_USER_DIRECTORY_VIDEOS);
    case KnownFolder::public_share: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case KnownFolder::templates: return special(G_USER_DIRECTORY_TEMPLATES);
  }
  return std::nullopt;
}

NativeWindow* GtkPlatform::find(const WebKitWebView* view) const {
  for (const auto& w : windows_)
    if (w->view == view) return w;
  return nullptr;
}

void GtkPlatform::add(NativeWindow& window) { windows_.push_back(&window); }

void GtkPlatform::forget(const NativeWindow& window) { std::erase(windows_, &window); }

}  // namespace veltrisca::shell::gtk

std::unique_ptr<veltrisca::shell::Platform> veltrisca::shell::make_platform() {
  return std::make_unique<gtk::GtkPlatform>();
}

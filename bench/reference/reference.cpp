// A bare GTK 3 + WebKitGTK 4.1 window, the floor the launcher is measured against: same window
// size, same page files served from a custom local scheme, same sandbox, and the same flow: the
// installer started when the page has loaded, its output read and dropped (no line is shown), and
// once it has exited and closed its output, web.py started, waited for on 127.0.0.1:7860 with the
// launcher's readiness rule (connect at once, 250 ms pause after a failed attempt, 80 attempts) and
// shown at the address the launcher uses. No bridge, no facilities, no launcher logic; the page's
// own script therefore never gets its answers, which costs nothing here.
//
//   bench_reference <dist folder> <installer folder> <python>
//
// The page files are read from the dist folder once at start and then served from memory, which
// is as close as a bare program gets to the launcher's compiled-in (compressed) copies.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr char scheme[] = "app";
constexpr char origin[] = "app://localhost";

struct PageFile {
  std::string bytes;
  const char* content_type;
};

std::map<std::string, PageFile> page_files;  // request path -> file
std::string installer_dir;
std::string python;
WebKitWebView* web_view = nullptr;
// The installer's two output pipes and its exit: web.py starts once all three have ended.
int installer_parts_left = 3;
int readiness_attempts = 0;
constexpr int web_port = 7860;
constexpr int max_attempts = 80;
constexpr guint pause_ms = 250;

// The same start-up marks as the launcher's, for the steps both programs take.
void step(const char* name) {
  static std::set<std::string> printed;
  if (!printed.insert(name).second) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "bench-mark step %s %lld.%06ld\n", name, static_cast<long long>(now.tv_sec),
               now.tv_nsec / 1000);
  std::fflush(stderr);
}

const char* content_type_of(const std::string& name) {
  if (name.ends_with(".html")) return "text/html";
  if (name.ends_with(".css")) return "text/css";
  if (name.ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

bool read_page_file(const std::string& dist, const std::string& name) {
  std::ifstream in(dist + "/" + name, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  page_files["/" + name] = {bytes.str(), content_type_of(name)};
  return true;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  step("page-requested");
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const auto found = page_files.find(path);
  if (found == page_files.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const PageFile& file = found->second;
  GBytes* bytes = g_bytes_new_static(file.bytes.data(), file.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(file.bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, file.content_type);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Registered as local, like the launcher's scheme: the page's crossorigin module needs this.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(headers, "Content-Type", file.content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Loopback connects end at once (accepted or refused), so a blocking one on the UI thread is fine.
bool web_ui_accepts() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(web_port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

gboolean try_web_ui(gpointer) {
  if (web_ui_accepts()) {
    webkit_web_view_load_uri(web_view, "http://localhost:7860");
    return G_SOURCE_REMOVE;
  }
  if (++readiness_attempts >= max_attempts) {
    std::fprintf(stderr, "reference: web.py never listened\n");
    return G_SOURCE_REMOVE;
  }
  g_timeout_add(pause_ms, try_web_ui, nullptr);
  return G_SOURCE_REMOVE;
}

void spawn_dropping_output(const char* script, const char* option);

void installer_part_ended() {
  if (--installer_parts_left > 0) return;
  spawn_dropping_output("web.py", nullptr);
  try_web_ui(nullptr);  // the first attempt at once
}

gboolean discard_output(GIOChannel* channel, GIOCondition condition, gpointer data) {
  if (condition & G_IO_IN) {
    char buffer[64 * 1024];
    gsize count = 0;
    const GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &count, nullptr);
    if (status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  g_io_channel_unref(channel);
  if (data) installer_part_ended();
  return G_SOURCE_REMOVE;
}

void watch_output(int fd, bool installer) {
  GIOChannel* channel = g_io_channel_unix_new(fd);
  g_io_channel_set_close_on_unref(channel, TRUE);
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_channel_set_buffered(channel, FALSE);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), discard_output,
                 installer ? GINT_TO_POINTER(1) : nullptr);
}

// The installer (option "--install") counts towards the start of web.py; web.py's own output is
// only drained.
void spawn_dropping_output(const char* script, const char* option) {
  const bool installer = option != nullptr;
  gchar* argv[] = {python.data(), const_cast<gchar*>(script), const_cast<gchar*>(option), nullptr};
  GPid pid = 0;
  int out = -1;
  int err = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(installer_dir.c_str(), argv, nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                nullptr, &pid, nullptr, &out, &err, &error)) {
    std::fprintf(stderr, "reference: cannot start %s: %s\n", script, error->message);
    g_error_free(error);
    return;
  }
  if (installer) step("installer-spawned");
  g_child_watch_add(
      pid,
      [](GPid child, gint, gpointer installer) {
        g_spawn_close_pid(child);
        if (installer) installer_part_ended();
      },
      installer ? GINT_TO_POINTER(1) : nullptr);
  watch_output(out, installer);
  watch_output(err, installer);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool loaded = false;
  if (event != WEBKIT_LOAD_FINISHED || loaded) return;
  loaded = true;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "bench-mark page-loaded %lld.%06ld\n", static_cast<long long>(now.tv_sec),
               now.tv_nsec / 1000);
  std::fflush(stderr);
  spawn_dropping_output("wizard.py", "--install");
}

}  // namespace

int main(int argc, char** argv) {
  step("main");
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dist folder> <installer folder> <python>\n", argv[0]);
    return 2;
  }
  const std::string dist = argv[1];
  installer_dir = argv[2];
  python = argv[3];
  for (const char* name : {"index.html", "assets/index-oZZ3T4rh.css", "assets/index-CFo2Iau-.js"}) {
    if (!read_page_file(dist, name)) {
      std::fprintf(stderr, "reference: cannot read %s/%s\n", dist.c_str(), name);
      return 2;
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "reference: cannot open display\n");
    return 1;
  }
  step("gtk");

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, scheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, scheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  step("web-context");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Veltrisca reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 680);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  web_view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(origin) + "/index.html").c_str());
  gtk_widget_show_all(window);
  step("window");
  gtk_main();
  return 0;
}

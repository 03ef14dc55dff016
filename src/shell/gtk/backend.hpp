#pragma once
// The GTK 3 + WebKitGTK backend: its state, the web views it shows, and the native modules.
// Everything here runs on the UI thread unless it says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_state.hpp"
#include "shell/guard.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell::gtk {

class GtkPlatform;

// A drag of files over a web view, as far as it has come.
struct DragState {
  bool entered = false;  // "drag-enter" was reported (the drag carries files)
  bool leave_pending = false;
  std::vector<std::string> uris;   // what the drag carries
  std::vector<std::string> paths;  // the local files among them
  int x = 0, y = 0;
  // The last drop: until then, a navigation to one of its addresses is the drop's.
  std::vector<std::string> dropped_uris;
  gint64 dropped_until = 0;

  // A new drag; the guard of the last drop stays.
  void reset() {
    *this = DragState{false, false, {}, {}, 0, 0, std::move(dropped_uris), dropped_until};
  }
};

// One window and its web view. Signal handlers get this record as their data and are
// disconnected before it dies.
struct WebView {
  GtkPlatform* backend = nullptr;
  std::string label;  // the window's label; its web view carries the same one
  GtkWidget* window = nullptr;  // a toplevel: GTK owns it until it is destroyed
  GtkWidget* layout = nullptr;  // the window's vertical box: menu bar (if any), web view
  WebKitWebView* view = nullptr;  // owned by the window
  GtkAccelGroup* accelerators = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content;
  std::optional<ResourceId> menu_bar;  // the menu shown as the window's menu bar

  // The committed page: only a page of our local origin may reach native code. Both are cleared
  // when the next load starts.
  bool local_page = false;
  std::string page_uri;
  // The page the user sees, and its origin, named in questions asked on its behalf: they change
  // only when another page commits (a load that never commits leaves the shown page in place).
  // The origin is empty when it cannot be named.
  std::string shown_page;
  std::string shown_origin;
  bool question_open = false;  // a download or permission dialog of this web view is open
  bool start_up_load_pending = false;  // the shell's own first load is still to be decided
  DragState drag;

  std::vector<gulong> view_handlers;
  gulong content_handler = 0;
  gulong window_handler = 0;

  WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  ~WebView();

  Caller caller() const;
};

class GtkPlatform final : public Platform {
 public:
  std::expected<void, std::string> run(const std::shared_ptr<detail::AppState>& app) override;
  bool post(Job job) override;
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override;
  void evaluate(std::string_view webview_label, const std::string& script, Job done) override;
  void run_operation(const Caller& caller, std::string_view module, std::string_view op,
                     const Args& args, OperationDone done) override;
  std::optional<std::filesystem::path> known_folder(std::string_view name) override;

  std::shared_ptr<detail::AppState> app() const { return app_.lock(); }
  detail::AppState& state() const { return *app_.lock(); }
  WebKitWebContext* web_context() const { return context_.get(); }

  WebView* find(std::string_view label) const;
  WebView* find(const WebKitWebView* view) const;
  const std::vector<std::unique_ptr<WebView>>& webviews() const { return webviews_; }
  WebView& add_webview(std::unique_ptr<WebView> webview);
  void forget(const WebView& webview);

  // After this, post() refuses new jobs (the process is ending).
  void mark_loop_ended() { loop_ended_.store(true, std::memory_order_release); }

 private:
  std::weak_ptr<detail::AppState> app_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<std::unique_ptr<WebView>> webviews_;
  std::atomic<bool> loop_ended_{false};
};

std::unique_ptr<Platform> make_platform();

// Web views (webview.cpp).
WebView& create_webview(GtkPlatform& backend, const WindowConfig& config, GtkWidget* window);
void load_start_up_page(WebView& webview, std::string_view page);

// Requests of the pages shown (hosted_pages.cpp).
void connect_hosted_page_signals(WebView& webview);
bool is_drop_navigation(const WebView& webview, std::string_view target);
GObjectPtr<WebKitWebContext> make_web_context(GtkPlatform& backend, const detail::AppState& app);
// The page's origin as the engine names it ("https://host:port"); empty when it has none to show.
std::string origin_of(const char* uri);

// Native modules (module_*.cpp); `op` is the operation's name within the module.
Answer window_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                        const Args& args);
Answer webview_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                         const Args& args);
Answer image_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                       const Args& args);
Answer menu_operation(GtkPlatform& backend, WebView& caller, std::string_view op,
                      const Args& args);
Answer tray_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                      const Args& args);
void opener_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                      const Args& args, OperationDone done);

// Shared by the modules: a page's image, and the pop-up menu a page holds, by id.
GdkPixbuf* image_by_id(const detail::AppState& app, ResourceId id);
GtkWidget* popup_menu_by_id(const detail::AppState& app, ResourceId id);
std::string unavailable_text(std::string_view module, std::string_view op);

}  // namespace veltrisca::shell::gtk

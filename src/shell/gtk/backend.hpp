#pragma once
// The GTK 3 + WebKitGTK backend: the windows it shows and the native operations of the seam.
// Everything here runs on the UI thread unless it says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/handles.hpp"
#include "shell/seam/platform.hpp"

namespace veltrisca::shell {
struct WindowConfig;
class PageGuard;
}  // namespace veltrisca::shell

namespace veltrisca::shell::gtk {

class GtkPlatform;

// One window and its web view. Signal handlers get this record as their data and are
// disconnected before it dies.
struct NativeWindow {
  GtkPlatform* backend = nullptr;
  std::string label;  // the window's label; its web view carries the same one
  GtkWidget* window = nullptr;  // a toplevel: GTK owns it until it is destroyed
  GtkWidget* layout = nullptr;  // the window's vertical box: menu bar (if any), web view
  WebKitWebView* view = nullptr;  // owned by the window
  GtkAccelGroup* accelerators = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content;

  std::vector<gulong> view_handlers;
  gulong content_handler = 0;
  gulong window_handler = 0;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();

  // What decides for the page shown here; null once the window is closing.
  PageGuard* guard() const;
};

class GtkPlatform final : public Platform {
 public:
  std::expected<void, std::string> run(const std::shared_ptr<detail::AppState>& app) override;
  bool post(Job job) override;
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override;
  [[noreturn]] void end_process() override;

  void evaluate(std::string_view window, const std::string& script, Job done) override;
  void run_editing_command(std::string_view window, EditingCommand command) override;
  WebViewBounds webview_bounds(std::string_view window) override;
  void toggle_developer_tools(std::string_view window) override;

  std::vector<std::string> windows() override;
  WindowGeometry window_geometry(std::string_view window) override;
  WindowStates window_states(std::string_view window) override;
  std::string window_title(std::string_view window) override;
  void set_window_title(std::string_view window, const std::string& title) override;
  void set_window_size(std::string_view window, Size size) override;
  void set_window_position(std::string_view window, Point position) override;
  void set_window_switch(std::string_view window, WindowSwitch which, bool on) override;
  void window_action(std::string_view window, WindowAction action) override;

  bool prefers_dark_theme() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_of_window(std::string_view window) override;
  std::optional<Monitor> monitor_at(Point point) override;
  Point cursor_position() override;
  std::optional<std::filesystem::path> known_folder(KnownFolder which) override;

  std::expected<Image, std::string> decode_image(const std::string& bytes) override;
  std::expected<Image, std::string> load_image_file(const std::filesystem::path& file) override;

  std::shared_ptr<NativeMenu> create_menu() override;
  std::shared_ptr<NativeMenuItem> create_menu_item(const MenuItemKind& kind, const MenuItemLook& look,
                                                   ResourceId id) override;
  void insert_menu_item(NativeMenu& menu, NativeMenuItem& item, std::size_t position) override;
  void remove_menu_item(NativeMenu& menu, NativeMenuItem& item) override;
  void set_submenu(NativeMenuItem& item, NativeMenu& submenu) override;
  void update_menu_item(NativeMenuItem& item, const MenuItemLook& look) override;
  bool add_menu_item_accelerator(NativeMenuItem& item, std::string_view window,
                                 const Shortcut& shortcut) override;
  void set_menu_bar(std::string_view window, NativeMenu& menu, NativeMenu* replaced) override;
  void popup_menu(NativeMenu& menu) override;

  std::shared_ptr<NativeTray> create_tray(ResourceId id) override;
  void set_tray_icon(NativeTray& tray, const Image* icon) override;
  void set_tray_tooltip(NativeTray& tray, const std::string& text) override;
  void set_tray_title(NativeTray& tray, const std::string& text) override;
  void set_tray_visible(NativeTray& tray, bool visible) override;

  void open_with_system(const std::string& uri, OpenDone done) override;
  void reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                   OpenDone done) override;

  std::shared_ptr<detail::AppState> app() const { return app_.lock(); }
  WebKitWebContext* web_context() const { return context_.get(); }

  NativeWindow* find(std::string_view label) const;
  NativeWindow* find(const WebKitWebView* view) const;
  const std::vector<std::unique_ptr<NativeWindow>>& native_windows() const { return windows_; }
  NativeWindow& add(std::unique_ptr<NativeWindow> window);
  void forget(const NativeWindow& window);

 private:
  // The live window of that label; the portable shell asks only for live ones.
  NativeWindow& window(std::string_view label) const;

  std::weak_ptr<detail::AppState> app_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::atomic<bool> loop_ended_{false};
};

// Web views (webview.cpp).
NativeWindow& create_webview(GtkPlatform& backend, const WindowConfig& config, GtkWidget* window);

// Requests of the pages shown (page_events.cpp).
void connect_hosted_page_signals(NativeWindow& window);
std::expected<GObjectPtr<WebKitWebContext>, std::string> make_web_context(GtkPlatform& backend,
                                                                          const detail::AppState& app);

// A page's image as GDK takes it (native_image.cpp).
GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image);

}  // namespace veltrisca::shell::gtk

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
#include "shell/seam/host.hpp"
#include "shell/seam/platform.hpp"

namespace veltrisca::shell::gtk {

class GtkPlatform;

}  // namespace veltrisca::shell::gtk

namespace veltrisca::shell {

// One window and its web view, held by the portable shell until the window is destroyed.
// Signal handlers get this record as their data and are disconnected before it dies.
struct NativeWindow {
  using GtkPlatform = gtk::GtkPlatform;

  GtkPlatform* backend = nullptr;
  std::string label;  // the window's label; its web view carries the same one
  GtkWidget* window = nullptr;  // a toplevel: GTK owns it until it is destroyed
  GtkWidget* layout = nullptr;  // the window's vertical box: menu bar (if any), web view
  WebKitWebView* view = nullptr;  // owned by the window
  GtkAccelGroup* accelerators = nullptr;  // owned by the window
  gtk::GObjectPtr<WebKitUserContentManager> content;

  std::vector<gulong> view_handlers;
  gulong content_handler = 0;
  gulong window_handler = 0;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();
  // The window is being destroyed: its handlers go, and nothing here names its widgets again.
  void detach();

  // What decides for the page shown here; null once the window is closing.
  PageGuard* guard() const;
};

}  // namespace veltrisca::shell

namespace veltrisca::shell::gtk {

class GtkPlatform final : public Platform {
 public:
  std::expected<void, std::string> start(Host host) override;
  std::expected<void, std::string> run_loop() override;
  void end_loop() override;
  bool post(Job job) override;
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override;
  [[noreturn]] void end_process() override;

  void evaluate(NativeWindow& window, const std::string& script, Job done) override;
  void run_editing_command(NativeWindow& window, EditingCommand command) override;
  WebViewBounds webview_bounds(NativeWindow& window) override;
  void toggle_developer_tools(NativeWindow& window) override;

  std::expected<std::shared_ptr<NativeWindow>, std::string> create_window(
      const WindowOptions& options) override;
  void load(NativeWindow& window, const std::string& address) override;
  void show_window(NativeWindow& window) override;
  WindowGeometry window_geometry(NativeWindow& window) override;
  WindowStates window_states(NativeWindow& window) override;
  std::string window_title(NativeWindow& window) override;
  void set_window_title(NativeWindow& window, const std::string& title) override;
  void set_window_size(NativeWindow& window, Size size) override;
  void set_window_position(NativeWindow& window, Point position) override;
  void set_window_switch(NativeWindow& window, WindowSwitch which, bool on) override;
  void window_action(NativeWindow& window, WindowAction action) override;

  bool prefers_dark_theme() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_of_window(NativeWindow& window) override;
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
  bool add_menu_item_accelerator(NativeMenuItem& item, NativeWindow& window,
                                 const Shortcut& shortcut) override;
  void set_menu_bar(NativeWindow& window, NativeMenu& menu, NativeMenu* replaced) override;
  void popup_menu(NativeMenu& menu) override;

  std::shared_ptr<NativeTray> create_tray(ResourceId id) override;
  void set_tray_icon(NativeTray& tray, const Image* icon) override;
  void set_tray_tooltip(NativeTray& tray, const std::string& text) override;
  void set_tray_title(NativeTray& tray, const std::string& text) override;
  void set_tray_visible(NativeTray& tray, bool visible) override;

  void open_with_system(const std::string& uri, OpenDone done) override;
  void reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                   OpenDone done) override;

  const Host& host() const { return host_; }
  WebKitWebContext* web_context() const { return context_.get(); }

  NativeWindow* find(const WebKitWebView* view) const;
  // The live windows in the order they were made (each record registers itself).
  const std::vector<NativeWindow*>& native_windows() const { return windows_; }
  void add(NativeWindow& window);
  void forget(const NativeWindow& window);

 private:
  Host host_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<NativeWindow*> windows_;
  std::atomic<bool> loop_ended_{false};
  bool end_requested_ = false;  // before the loop ran
};

// Web views (webview.cpp).
std::shared_ptr<NativeWindow> create_webview(GtkPlatform& backend, const WindowOptions& options,
                                             GtkWidget* window);

// Requests of the pages shown (page_events.cpp).
void connect_hosted_page_signals(NativeWindow& window);
std::expected<GObjectPtr<WebKitWebContext>, std::string> make_web_context(GtkPlatform& backend);

// A page's image as GDK takes it (native_image.cpp).
GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image);

}  // namespace veltrisca::shell::gtk

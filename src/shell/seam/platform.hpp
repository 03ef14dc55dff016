#pragma once
// The seam between the portable shell and a platform backend (gtk/, webview2/): the one
// interface with implementations. A backend translates: it performs the native operations listed
// here and reports native events to the portable shell through its host (host.hpp), which decides
// everything else (arguments, answers, error texts, resources, what a page may do, the start-up
// sequence). Every method runs on the UI thread unless it says otherwise; `window` is a window
// the backend made (create_window), and the portable shell calls only with live windows.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/seam/native.hpp"
#include "shell/seam/shortcut.hpp"

namespace veltrisca::shell {

class Host;  // host.hpp: what a backend reports and asks

// Native objects the portable shell holds: each backend defines them. Dropping the last
// reference to a menu or a tray removes it from wherever it is shown; a window lives until it is
// closed (then the backend reports it and the shell drops it).
struct NativeWindow;
struct NativeMenu;
struct NativeMenuItem;
struct NativeTray;
using Job = std::move_only_function<void()>;
// Whether a system handler took the address or item, or why not.
using OpenDone = std::move_only_function<void(std::expected<void, std::string>)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- start-up and the event loop -------------------------------------------------------

  // Readies the toolkit and the engine for the host's application, before any window; the error
  // says why it cannot (no display, no runtime). The shell then makes its windows (create_window,
  // load, show_window) and runs the loop.
  virtual std::expected<void, std::string> start(Host host) = 0;
  // Runs the event loop on this thread until end_loop(); the error says why it could not go on.
  virtual std::expected<void, std::string> run_loop() = 0;
  // run_loop() returns once the job running now has: the shell's answer to a fatal failure.
  virtual void end_loop() = 0;
  // Any thread: queues the job on the UI thread, never runs it inside the caller and never
  // waits. False once the event loop has ended (the job is then dropped).
  virtual bool post(Job job) = 0;
  virtual bool post_after(std::chrono::milliseconds delay, Job job) = 0;
  // Like post(), but the job gives way to input and painting: for work that comes in slices,
  // each slice waiting until the window has had its turn.
  virtual bool post_when_idle(Job job) { return post(std::move(job)); }
  // Ends the process now: the last window has gone (see page_guard.hpp).
  [[noreturn]] virtual void end_process() = 0;

  // ---- pages -----------------------------------------------------------------------------

  // Evaluates the script in the window's page; `done` runs once the page has run it (or failed
  // to).
  virtual void evaluate(NativeWindow& window, const std::string& script, Job done) = 0;
  virtual void run_editing_command(NativeWindow& window, EditingCommand command) = 0;
  virtual WebViewBounds webview_bounds(NativeWindow& window) = 0;
  virtual void toggle_developer_tools(NativeWindow& window) = 0;

  // ---- windows ---------------------------------------------------------------------------

  // A new window, hidden, with its web view (or the web view to come); the error says why not.
  virtual std::expected<std::shared_ptr<NativeWindow>, std::string> create_window(
      const WindowOptions& options) = 0;
  // The window's web view goes to `address` (at once, or once the engine has made it).
  virtual void load(NativeWindow& window, const std::string& address) = 0;
  virtual void show_window(NativeWindow& window) = 0;

  virtual WindowGeometry window_geometry(NativeWindow& window) = 0;
  virtual WindowStates window_states(NativeWindow& window) = 0;
  virtual std::string window_title(NativeWindow& window) = 0;
  virtual void set_window_title(NativeWindow& window, const std::string& title) = 0;
  virtual void set_window_size(NativeWindow& window, Size size) = 0;
  virtual void set_window_position(NativeWindow& window, Point position) = 0;
  virtual void set_window_switch(NativeWindow& window, WindowSwitch which, bool on) = 0;
  virtual void window_action(NativeWindow& window, WindowAction action) = 0;

  // ---- the desktop -----------------------------------------------------------------------

  virtual bool prefers_dark_theme() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> monitor_of_window(NativeWindow& window) = 0;
  virtual std::optional<Monitor> monitor_at(Point point) = 0;  // nothing off every monitor
  virtual Point cursor_position() = 0;
  // A well-known folder of the user; nothing when the system has none of that kind.
  virtual std::optional<std::filesystem::path> known_folder(KnownFolder which) = 0;

  // ---- images ----------------------------------------------------------------------------

  // An encoded image (PNG, ICO, ...) as RGBA; the error is the decoder's own text (empty when
  // it has none). The same for the failures of the handlers below.
  virtual std::expected<Image, std::string> decode_image(const std::string& bytes) = 0;
  virtual std::expected<Image, std::string> load_image_file(const std::filesystem::path& file) = 0;

  // ---- menus -----------------------------------------------------------------------------

  virtual std::shared_ptr<NativeMenu> create_menu() = 0;
  // Choosing the item reports `id` (menu_item_chosen); from then on the item shows the look the
  // shell writes (a check mark the shell toggled), whatever the system did to it on its own.
  virtual std::shared_ptr<NativeMenuItem> create_menu_item(const MenuItemKind& kind,
                                                           const MenuItemLook& look,
                                                           ResourceId id) = 0;
  // Puts the item at `position` (at most the menu's count of items); takes it out again.
  virtual void insert_menu_item(NativeMenu& menu, NativeMenuItem& item, std::size_t position) = 0;
  virtual void remove_menu_item(NativeMenu& menu, NativeMenuItem& item) = 0;
  virtual void set_submenu(NativeMenuItem& item, NativeMenu& submenu) = 0;
  // Shows `look` in place of all the item showed before (a mark only on a check item).
  virtual void update_menu_item(NativeMenuItem& item, const MenuItemLook& look) = 0;
  // The key that chooses the item while the window has the focus, in place of the one it had;
  // false (and the old key kept) when the backend cannot take it.
  virtual bool add_menu_item_accelerator(NativeMenuItem& item, NativeWindow& window,
                                         const Shortcut& shortcut) = 0;
  // Shows the menu's items as the window's menu bar (the menu stays a bar from then on), in
  // place of `replaced`, the bar it had (if that menu still exists).
  virtual void set_menu_bar(NativeWindow& window, NativeMenu& menu, NativeMenu* replaced) = 0;
  virtual void popup_menu(NativeMenu& menu) = 0;  // at the pointer

  // ---- tray icons ------------------------------------------------------------------------

  // Clicks report `id` (tray_clicked). The icon is visible until set otherwise.
  virtual std::shared_ptr<NativeTray> create_tray(ResourceId id) = 0;
  virtual void set_tray_icon(NativeTray& tray, const Image* icon) = 0;
  virtual void set_tray_tooltip(NativeTray& tray, const std::string& text) = 0;
  virtual void set_tray_title(NativeTray& tray, const std::string& text) = 0;
  virtual void set_tray_visible(NativeTray& tray, bool visible) = 0;

  // ---- the system's handlers -------------------------------------------------------------

  // Hands the address to the system's default handler; `done` runs later, on the UI thread.
  virtual void open_with_system(const std::string& uri, OpenDone done) = 0;
  // Shows the file manager with `path` selected, or opens `folder` (the item's own folder,
  // which exists) where there is no file manager to ask.
  virtual void reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                           OpenDone done) = 0;
};

// The GTK backend (the WebView2 backend is made from the loader its executable opened).
std::unique_ptr<Platform> make_platform();

}  // namespace veltrisca::shell

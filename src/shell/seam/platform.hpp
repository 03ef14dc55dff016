#pragma once
// The seam between the portable shell and a platform backend (gtk/ today, webview2/ next): the
// one interface with implementations. A backend translates: it performs the native operations
// listed here and reports native events to the portable shell (page_guard.hpp, native_events.hpp),
// which decides everything else (arguments, answers, error texts, resources, what a page may do).
// Every method runs on the UI thread unless it says otherwise; `window` is a window's label
// (its web view carries the same one), and the portable shell calls only with live windows.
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

namespace detail {
struct AppState;
}

// Native objects a page holds as resources: each backend defines them. Dropping the last
// reference removes the object from wherever it is shown.
struct NativeMenu;
struct NativeMenuItem;
struct NativeTray;
using ResourceId = std::uint64_t;

using Job = std::move_only_function<void()>;
// Whether a system handler took the address or item, or why not.
using OpenDone = std::move_only_function<void(std::expected<void, std::string>)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- the event loop --------------------------------------------------------------------

  // Creates the configured windows, each loading its start-up page through its page guard, and
  // runs the event loop on this thread; returns only when that could not start.
  virtual std::expected<void, std::string> run(const std::shared_ptr<detail::AppState>& app) = 0;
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
  // to). Nothing happens for an unknown window.
  virtual void evaluate(std::string_view window, const std::string& script, Job done) = 0;
  virtual void run_editing_command(std::string_view window, EditingCommand command) = 0;
  virtual WebViewBounds webview_bounds(std::string_view window) = 0;
  virtual void toggle_developer_tools(std::string_view window) = 0;

  // ---- windows ---------------------------------------------------------------------------

  virtual std::vector<std::string> windows() = 0;  // in the order they were created
  virtual WindowGeometry window_geometry(std::string_view window) = 0;
  virtual WindowStates window_states(std::string_view window) = 0;
  virtual std::string window_title(std::string_view window) = 0;
  virtual void set_window_title(std::string_view window, const std::string& title) = 0;
  virtual void set_window_size(std::string_view window, Size size) = 0;
  virtual void set_window_position(std::string_view window, Point position) = 0;
  virtual void set_window_switch(std::string_view window, WindowSwitch which, bool on) = 0;
  virtual void window_action(std::string_view window, WindowAction action) = 0;

  // ---- the desktop -----------------------------------------------------------------------

  virtual bool prefers_dark_theme() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> monitor_of_window(std::string_view window) = 0;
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
  // false (and the old key kept) when the window is not there.
  virtual bool add_menu_item_accelerator(NativeMenuItem& item, std::string_view window,
                                         const Shortcut& shortcut) = 0;
  // Shows the menu's items as the window's menu bar (the menu stays a bar from then on), in
  // place of `replaced`, the bar it had (if that menu still exists).
  virtual void set_menu_bar(std::string_view window, NativeMenu& menu, NativeMenu* replaced) = 0;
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

// The backend of this build's platform (one is linked in).
std::unique_ptr<Platform> make_platform();

}  // namespace veltrisca::shell

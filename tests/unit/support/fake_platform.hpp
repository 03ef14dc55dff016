#pragma once
// A backend for the portable shell's tests: it keeps what it is told in plain records the tests
// read, and runs posted jobs on a UiLoop when it has one, else when the test says so.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/seam/host.hpp"
#include "shell/seam/platform.hpp"
#include "support/ui_loop.hpp"

namespace veltrisca::shell {

struct NativeMenu;

struct NativeMenuItem {
  MenuItemKind kind;
  MenuItemLook look;  // its icon kept apart
  ResourceId id = 0;
  NativeMenu* parent = nullptr;
  NativeMenu* submenu = nullptr;
  std::optional<Image> icon;
  std::vector<Shortcut> accelerators;
  ~NativeMenuItem();
};

struct NativeMenu {
  std::vector<NativeMenuItem*> items;
  std::string bar_of;  // the window whose menu bar it is
  ~NativeMenu();
};

// A window as the fake keeps it; the portable shell holds it (detail::AppState::windows).
struct NativeWindow {
  std::string label;
  std::string title = "Veltrisca";
  WindowGeometry geometry{{10, 20}, {8, 0}, {900, 680}, {916, 716}, 1};
  WindowStates states{.visible = true};
  NativeMenu* menu_bar = nullptr;
  std::vector<EditingCommand> edits;
  int developer_tools_toggles = 0;
};

struct NativeTray {
  ResourceId id = 0;
  std::optional<Image> icon;
  std::string tooltip, title;
  bool visible = true;
};

}  // namespace veltrisca::shell

namespace veltrisca::test {

// Thrown where a real backend would end the process, for the test to catch.
struct ProcessEnded {};

using FakeWindow = shell::NativeWindow;

class FakePlatform final : public shell::Platform {
 public:
  // Without a loop, posted jobs wait for run_posted().
  explicit FakePlatform(std::shared_ptr<UiLoop> loop = nullptr) : loop_(std::move(loop)) {}

  // start() fails with `start_failure` when it is set; the loop returns at once.
  std::expected<void, std::string> start(shell::Host host) override;
  std::expected<void, std::string> run_loop() override;
  void end_loop() override { steps.push_back("end loop"); }
  std::expected<std::shared_ptr<shell::NativeWindow>, std::string> create_window(
      const shell::WindowOptions& options) override;
  void load(shell::NativeWindow& window, const std::string& address) override;
  void show_window(shell::NativeWindow& window) override;
  bool post(Job job) override { return post_after({}, std::move(job)); }
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override {
    ++idle_posts;
    return post(std::move(job));
  }
  [[noreturn]] void end_process() override;

  void evaluate(shell::NativeWindow& window, const std::string& script, Job done) override;
  void run_editing_command(shell::NativeWindow& window, shell::EditingCommand command) override {
    window.edits.push_back(command);
  }
  shell::WebViewBounds webview_bounds(shell::NativeWindow& window) override {
    return {{0, 0}, window.geometry.inner_size};
  }
  void toggle_developer_tools(shell::NativeWindow& window) override {
    ++window.developer_tools_toggles;
  }

  shell::WindowGeometry window_geometry(shell::NativeWindow& window) override {
    return window.geometry;
  }
  shell::WindowStates window_states(shell::NativeWindow& window) override { return window.states; }
  std::string window_title(shell::NativeWindow& window) override { return window.title; }
  void set_window_title(shell::NativeWindow& window, const std::string& title) override {
    window.title = title;
  }
  void set_window_size(shell::NativeWindow& window, shell::Size size) override {
    window.geometry.inner_size = size;
  }
  void set_window_position(shell::NativeWindow& window, shell::Point position) override {
    window.geometry.inner_position = position;
  }
  void set_window_switch(shell::NativeWindow& window, shell::WindowSwitch which, bool on) override;
  void window_action(shell::NativeWindow& window, shell::WindowAction action) override;

  bool prefers_dark_theme() override { return dark_theme; }
  std::vector<shell::Monitor> monitors() override { return screens; }
  std::optional<shell::Monitor> primary_monitor() override;
  std::optional<shell::Monitor> monitor_of_window(shell::NativeWindow& window) override;
  std::optional<shell::Monitor> monitor_at(shell::Point point) override;
  shell::Point cursor_position() override { return cursor; }
  std::optional<std::filesystem::path> known_folder(shell::KnownFolder which) override;

  // "rgba:W:H:" followed by the pixels decodes; anything else is "not an image".
  std::expected<shell::Image, std::string> decode_image(const std::string& bytes) override;
  std::expected<shell::Image, std::string> load_image_file(const std::filesystem::path& file) override;

  std::shared_ptr<shell::NativeMenu> create_menu() override;
  std::shared_ptr<shell::NativeMenuItem> create_menu_item(const shell::MenuItemKind& kind,
                                                          const shell::MenuItemLook& look,
                                                          shell::ResourceId id) override;
  void insert_menu_item(shell::NativeMenu& menu, shell::NativeMenuItem& item,
                        std::size_t position) override;
  void remove_menu_item(shell::NativeMenu& menu, shell::NativeMenuItem& item) override;
  void set_submenu(shell::NativeMenuItem& item, shell::NativeMenu& submenu) override {
    item.submenu = &submenu;
  }
  void update_menu_item(shell::NativeMenuItem& item, const shell::MenuItemLook& look) override;
  bool add_menu_item_accelerator(shell::NativeMenuItem& item, shell::NativeWindow& window,
                                 const shell::Shortcut& shortcut) override;
  void set_menu_bar(shell::NativeWindow& window, shell::NativeMenu& menu,
                    shell::NativeMenu* replaced) override;
  void popup_menu(shell::NativeMenu& menu) override { popups.push_back(&menu); }

  std::shared_ptr<shell::NativeTray> create_tray(shell::ResourceId id) override;
  void set_tray_icon(shell::NativeTray& tray, const shell::Image* icon) override;
  void set_tray_tooltip(shell::NativeTray& tray, const std::string& text) override { tray.tooltip = text; }
  void set_tray_title(shell::NativeTray& tray, const std::string& text) override { tray.title = text; }
  void set_tray_visible(shell::NativeTray& tray, bool visible) override { tray.visible = visible; }

  void open_with_system(const std::string& uri, shell::OpenDone done) override;
  void reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                   shell::OpenDone done) override;

  // Runs the jobs posted so far (and those they post, while any is due); loop-less only.
  void run_posted();
  // The events the pages received since the last call, as [event, payload], in order (a run of
  // texts as its single texts). Only events someone listens to reach a page.
  std::vector<std::pair<std::string, nlohmann::json>> take_events();


  // What the backend was told, for the tests to read. UI thread only.
  std::vector<std::string> steps;  // start-up: "start", "create <label>", "load <label> <address>", ...
  std::optional<std::string> start_failure;
  std::move_only_function<void()> in_loop;  // what happens while the loop runs
  shell::Host host;  // what start() was given
  std::vector<std::pair<std::string, std::string>> scripts;  // [window, script]
  std::atomic<int> idle_posts = 0;
  bool hung = false;  // a hung page takes scripts and never says it has run them
  std::vector<Job> held_answers;
  std::vector<shell::NativeMenu*> popups;
  std::vector<std::weak_ptr<shell::NativeTray>> trays;  // every one made
  std::vector<std::string> opened;  // addresses, and "reveal <path> in <folder>"
  std::vector<shell::Monitor> screens{{"Screen", {0, 0}, {1920, 1080}, {0, 30}, {1920, 1050}, 1},
                                      {std::nullopt, {1920, 0}, {1280, 1024}, {1920, 0}, {1280, 1024}, 2}};
  shell::Point cursor{100, 200};
  bool dark_theme = false;
  std::map<shell::KnownFolder, std::filesystem::path> folders;
  bool ended = false;

 private:
  std::shared_ptr<UiLoop> loop_;
  std::vector<std::pair<std::chrono::milliseconds, Job>> posted_;
  std::size_t scripts_taken_ = 0;
};

// A window made as the shell makes it at start-up, in the shell's table, without its page guard.
FakeWindow& add_window(const std::shared_ptr<shell::detail::AppState>& state,
                       const std::string& label);
// The shell's window of that label (it must live).
FakeWindow& window_of(shell::detail::AppState& state, std::string_view label);

}  // namespace veltrisca::test

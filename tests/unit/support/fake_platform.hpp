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

struct FakeWindow {
  std::string title = "Veltrisca";
  shell::WindowGeometry geometry{{10, 20}, {8, 0}, {900, 680}, {916, 716}, 1};
  shell::WindowStates states{.visible = true};
  shell::NativeMenu* menu_bar = nullptr;
  std::vector<shell::EditingCommand> edits;
  int developer_tools_toggles = 0;
};

class FakePlatform final : public shell::Platform {
 public:
  // Without a loop, posted jobs wait for run_posted().
  explicit FakePlatform(std::shared_ptr<UiLoop> loop = nullptr) : loop_(std::move(loop)) {}

  std::expected<void, std::string> run(const std::shared_ptr<shell::detail::AppState>&) override {
    return std::unexpected("not used");
  }
  bool post(Job job) override { return post_after({}, std::move(job)); }
  bool post_after(std::chrono::milliseconds delay, Job job) override;
  bool post_when_idle(Job job) override {
    ++idle_posts;
    return post(std::move(job));
  }
  [[noreturn]] void end_process() override;

  void evaluate(std::string_view window, const std::string& script, Job done) override;
  void run_editing_command(std::string_view window, shell::EditingCommand command) override {
    windows_.at(std::string(window)).edits.push_back(command);
  }
  shell::WebViewBounds webview_bounds(std::string_view window) override {
    return {{0, 0}, windows_.at(std::string(window)).geometry.inner_size};
  }
  void toggle_developer_tools(std::string_view window) override {
    ++windows_.at(std::string(window)).developer_tools_toggles;
  }

  std::vector<std::string> windows() override;
  shell::WindowGeometry window_geometry(std::string_view window) override {
    return windows_.at(std::string(window)).geometry;
  }
  shell::WindowStates window_states(std::string_view window) override {
    return windows_.at(std::string(window)).states;
  }
  std::string window_title(std::string_view window) override {
    return windows_.at(std::string(window)).title;
  }
  void set_window_title(std::string_view window, const std::string& title) override {
    windows_.at(std::string(window)).title = title;
  }
  void set_window_size(std::string_view window, shell::Size size) override {
    windows_.at(std::string(window)).geometry.inner_size = size;
  }
  void set_window_position(std::string_view window, shell::Point position) override {
    windows_.at(std::string(window)).geometry.inner_position = position;
  }
  void set_window_switch(std::string_view window, shell::WindowSwitch which, bool on) override;
  void window_action(std::string_view window, shell::WindowAction action) override;

  bool prefers_dark_theme() override { return dark_theme; }
  std::vector<shell::Monitor> monitors() override { return screens; }
  std::optional<shell::Monitor> primary_monitor() override;
  std::optional<shell::Monitor> monitor_of_window(std::string_view window) override;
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
  bool add_menu_item_accelerator(shell::NativeMenuItem& item, std::string_view window,
                                 const shell::Shortcut& shortcut) override;
  void set_menu_bar(std::string_view window, shell::NativeMenu& menu,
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

  void add_window(const std::string& label) { windows_.try_emplace(label); order_.push_back(label); }
  void remove_window(const std::string& label);
  FakeWindow& window(const std::string& label) { return windows_.at(label); }

  // What the backend was told, for the tests to read. UI thread only.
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
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::vector<std::string> order_;
  std::size_t scripts_taken_ = 0;
};

}  // namespace veltrisca::test

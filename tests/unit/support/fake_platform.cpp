#include "support/fake_platform.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace veltrisca::shell {

NativeMenuItem::~NativeMenuItem() {
  if (parent) std::erase(parent->items, this);
}

NativeMenu::~NativeMenu() {
  for (NativeMenuItem* item : items) item->parent = nullptr;
}

}  // namespace veltrisca::shell

namespace veltrisca::test {

using namespace shell;

bool FakePlatform::post_after(std::chrono::milliseconds delay, Job job) {
  if (loop_) return loop_->post_after(delay, std::move(job));
  posted_.emplace_back(delay, std::move(job));
  return true;
}

void FakePlatform::end_process() {
  ended = true;
  throw ProcessEnded{};
}

void FakePlatform::run_posted() {
  while (!posted_.empty()) {
    auto jobs = std::exchange(posted_, {});
    // By due time, then in posting order.
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
      return std::pair(jobs[a].first, a) < std::pair(jobs[b].first, b);
    });
    for (const std::size_t i : order) jobs[i].second();
  }
}

std::vector<std::pair<std::string, nlohmann::json>> FakePlatform::take_events() {
  constexpr std::string_view head = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver(";
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (; scripts_taken_ < scripts.size(); ++scripts_taken_) {
    const std::string_view script = scripts[scripts_taken_].second;
    if (!script.starts_with(head) || !script.ends_with(')')) continue;
    const auto batch = nlohmann::json::parse(script.substr(head.size(), script.size() - head.size() - 1));
    // [handler, event, listener id, payload], or [..., texts joined by line feeds, 1] for a run.
    for (const auto& d : batch) {
      if (d.size() < 5) {
        out.emplace_back(d.at(1), d.at(3));
        continue;
      }
      std::string_view texts = d.at(3).get_ref<const std::string&>();
      for (;;) {
        const auto end = texts.find('\n');
        out.emplace_back(d.at(1), std::string(texts.substr(0, end)));
        if (end == std::string_view::npos) break;
        texts.remove_prefix(end + 1);
      }
    }
  }
  return out;
}

void FakePlatform::evaluate(std::string_view window, const std::string& script, Job done) {
  if (!windows_.contains(window)) return;
  scripts.emplace_back(window, script);
  if (hung) held_answers.push_back(std::move(done));
  else post(std::move(done));
}

std::vector<std::string> FakePlatform::windows() { return order_; }

void FakePlatform::remove_window(const std::string& label) {
  windows_.erase(label);
  std::erase(order_, label);
}

void FakePlatform::set_window_switch(std::string_view window, WindowSwitch which, bool on) {
  auto& states = windows_.at(std::string(window)).states;
  switch (which) {
    case WindowSwitch::resizable: states.resizable = on; break;
    case WindowSwitch::decorated: states.decorated = on; break;
    case WindowSwitch::always_on_top: states.always_on_top = on; break;
    case WindowSwitch::fullscreen: states.fullscreen = on; break;
  }
}

void FakePlatform::window_action(std::string_view window, WindowAction action) {
  auto& states = windows_.at(std::string(window)).states;
  switch (action) {
    case WindowAction::maximize: states.maximized = true; break;
    case WindowAction::unmaximize: states.maximized = false; break;
    case WindowAction::minimize: states.minimized = true; break;
    case WindowAction::unminimize: states.minimized = false; break;
    case WindowAction::show: states.visible = true; break;
    case WindowAction::hide: states.visible = false; break;
    case WindowAction::focus: states.focused = true; break;
    case WindowAction::close: remove_window(std::string(window)); break;
  }
}

std::optional<Monitor> FakePlatform::primary_monitor() {
  if (screens.empty()) return std::nullopt;
  return screens.front();
}

std::optional<Monitor> FakePlatform::monitor_of_window(std::string_view window) {
  return monitor_at(windows_.at(std::string(window)).geometry.inner_position);
}

std::optional<Monitor> FakePlatform::monitor_at(Point point) {
  for (const auto& screen : screens)
    if (point.x >= screen.position.x && point.x < screen.position.x + screen.size.width &&
        point.y >= screen.position.y && point.y < screen.position.y + screen.size.height)
      return screen;
  return std::nullopt;
}

std::optional<std::filesystem::path> FakePlatform::known_folder(KnownFolder which) {
  const auto it = folders.find(which);
  if (it == folders.end()) return std::nullopt;
  return it->second;
}

std::expected<Image, std::string> FakePlatform::decode_image(const std::string& bytes) {
  // "rgba:W:H:" and W * H * 4 bytes of pixels.
  std::string_view rest = bytes;
  const auto number = [&rest]() -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data() + rest.size() || *end != ':' || value <= 0 ||
        value > 4096)
      return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    return value;
  };
  if (!rest.starts_with("rgba:")) return std::unexpected("not an image");
  rest.remove_prefix(5);
  const auto width = number();
  const auto height = width ? number() : std::nullopt;
  if (!height || rest.size() != static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4)
    return std::unexpected("not an image");
  return Image{*width, *height, {rest.begin(), rest.end()}};
}

std::expected<Image, std::string> FakePlatform::load_image_file(const std::filesystem::path& file) {
  return std::unexpected("cannot read " + file.string());
}

std::shared_ptr<NativeMenu> FakePlatform::create_menu() { return std::make_shared<NativeMenu>(); }

std::shared_ptr<NativeMenuItem> FakePlatform::create_menu_item(const MenuItemKind& kind,
                                                               const MenuItemLook& look, ResourceId id) {
  auto item = std::make_shared<NativeMenuItem>();
  item->kind = kind;
  item->id = id;
  update_menu_item(*item, look);
  return item;
}

void FakePlatform::insert_menu_item(NativeMenu& menu, NativeMenuItem& item, std::size_t position) {
  if (item.parent) std::erase(item.parent->items, &item);
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(std::min(position, menu.items.size())),
                    &item);
  item.parent = &menu;
}

void FakePlatform::remove_menu_item(NativeMenu& menu, NativeMenuItem& item) {
  std::erase(menu.items, &item);
  item.parent = nullptr;
}

void FakePlatform::update_menu_item(NativeMenuItem& item, const MenuItemLook& look) {
  item.look = look;
  item.look.checked = item.kind.check && look.checked;
  item.icon = look.icon ? std::optional(*look.icon) : std::nullopt;
  item.look.icon = nullptr;  // held only during the call
}

bool FakePlatform::add_menu_item_accelerator(NativeMenuItem& item, std::string_view window,
                                             const Shortcut& shortcut) {
  if (!windows_.contains(std::string(window))) return false;
  item.accelerators = {shortcut};  // a new key replaces the old
  return true;
}

void FakePlatform::set_menu_bar(std::string_view window, NativeMenu& menu, NativeMenu* replaced) {
  auto& shown = windows_.at(std::string(window));
  if (replaced && replaced == shown.menu_bar) replaced->bar_of.clear();
  shown.menu_bar = &menu;
  menu.bar_of = window;
}

std::shared_ptr<NativeTray> FakePlatform::create_tray(ResourceId id) {
  auto tray = std::make_shared<NativeTray>();
  tray->id = id;
  trays.push_back(tray);
  return tray;
}

void FakePlatform::set_tray_icon(NativeTray& tray, const Image* icon) {
  tray.icon = icon ? std::optional(*icon) : std::nullopt;
}

void FakePlatform::open_with_system(const std::string& uri, OpenDone done) {
  opened.push_back(uri);
  post([done = std::move(done)]() mutable { done({}); });
}

void FakePlatform::reveal_item(const std::filesystem::path& path, const std::filesystem::path& folder,
                               OpenDone done) {
  opened.push_back("reveal " + path.string() + " in " + folder.string());
  post([done = std::move(done)]() mutable { done({}); });
}

}  // namespace veltrisca::test

// The window and web view modules: queries, the maximize toggle, and the changing operations
// (which the permission table refuses to pages; they exist for grants that would allow them).
#include <ranges>

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"

namespace veltrisca::shell {
namespace {

using nlohmann::json;

json size_json(Size size) { return {{"width", size.width}, {"height", size.height}}; }
json point_json(Point point) { return {{"x", point.x}, {"y", point.y}}; }

json monitor_json(const std::optional<Monitor>& monitor) {
  if (!monitor) return nullptr;
  return {{"name", monitor->name ? json(*monitor->name) : json(nullptr)},
          {"size", size_json(monitor->size)},
          {"position", point_json(monitor->position)},
          {"workArea", {{"size", size_json(monitor->work_size)},
                        {"position", point_json(monitor->work_position)}}},
          {"scaleFactor", monitor->scale}};
}

const WindowConfig* config_of(const AppContext& context, std::string_view label) {
  for (const auto& config : context.windows)
    if (config.label == label) return &config;
  return nullptr;
}

std::optional<Answer> query(Platform& platform, NativeWindow& window, const WindowConfig& config,
                            std::string_view op, const Args& args) {
  if (op == "inner_position") return value(point_json(platform.window_geometry(window).inner_position));
  if (op == "outer_position") return value(point_json(platform.window_geometry(window).outer_position));
  if (op == "inner_size") return value(size_json(platform.window_geometry(window).inner_size));
  if (op == "outer_size") return value(size_json(platform.window_geometry(window).outer_size));
  if (op == "scale_factor") return value(platform.window_geometry(window).scale);
  if (op == "theme") return value(platform.prefers_dark_theme() ? "dark" : "light");
  if (op == "title") return value(platform.window_title(window));
  if (op == "current_monitor") return value(monitor_json(platform.monitor_of_window(window)));
  if (op == "primary_monitor") return value(monitor_json(platform.primary_monitor()));
  if (op == "available_monitors") {
    json all = json::array();
    for (const auto& monitor : platform.monitors()) all.push_back(monitor_json(monitor));
    return value(all);
  }
  if (op == "monitor_from_point") {
    const auto x = args.get<double>("x");
    if (!x) return failure(x.error());
    const auto y = args.get<double>("y");
    if (!y) return failure(y.error());
    return value(monitor_json(platform.monitor_at({static_cast<int>(*x), static_cast<int>(*y)})));
  }
  if (op == "cursor_position") return value(point_json(platform.cursor_position()));
  if (op == "is_minimizable") return value(true);
  if (op == "activity_name" || op == "scene_identifier")
    return failure("Command window." + std::string(op) + " is only available on mobile systems");
  static constexpr std::pair<std::string_view, bool WindowStates::*> states[] = {
      {"is_always_on_top", &WindowStates::always_on_top}, {"is_closable", &WindowStates::closable},
      {"is_decorated", &WindowStates::decorated},         {"is_enabled", &WindowStates::enabled},
      {"is_focused", &WindowStates::focused},             {"is_fullscreen", &WindowStates::fullscreen},
      {"is_resizable", &WindowStates::resizable},         {"is_maximized", &WindowStates::maximized},
      {"is_minimized", &WindowStates::minimized},         {"is_visible", &WindowStates::visible},
  };
  if (op == "is_maximizable") return value(config.maximizable && platform.window_states(window).resizable);
  for (const auto& [name, member] : states)
    if (op == name) return value(platform.window_states(window).*member);
  return std::nullopt;
}

std::optional<Answer> change(Platform& platform, NativeWindow& window, const WindowConfig& config,
                             std::string_view op, const Args& args) {
  if (op == "toggle_maximize") {
    const auto states = platform.window_states(window);
    if (config.maximizable && states.resizable)
      platform.window_action(window, states.maximized ? WindowAction::unmaximize : WindowAction::maximize);
    return success();
  }
  static constexpr std::pair<std::string_view, WindowAction> actions[] = {
      {"maximize", WindowAction::maximize}, {"unmaximize", WindowAction::unmaximize},
      {"minimize", WindowAction::minimize}, {"unminimize", WindowAction::unminimize},
      {"show", WindowAction::show},         {"hide", WindowAction::hide},
      {"set_focus", WindowAction::focus},   {"close", WindowAction::close},
      {"destroy", WindowAction::close},
  };
  for (const auto& [name, action] : actions)
    if (op == name) return platform.window_action(window, action), success();
  if (op == "set_title") {
    const auto title = args.get<std::string>("title");
    if (!title) return failure(title.error());
    return platform.set_window_title(window, *title), success();
  }
  if (op == "set_size" || op == "set_position") {
    const bool size = op == "set_size";
    const auto a = args.get<int>(size ? "width" : "x");
    if (!a) return failure(a.error());
    const auto b = args.get<int>(size ? "height" : "y");
    if (!b) return failure(b.error());
    if (size && (*a <= 0 || *b <= 0)) return failure("invalid argument width/height: must be positive");
    if (size) platform.set_window_size(window, {*a, *b});
    else platform.set_window_position(window, {*a, *b});
    return success();
  }
  static constexpr std::tuple<std::string_view, const char*, WindowSwitch> switches[] = {
      {"set_resizable", "resizable", WindowSwitch::resizable},
      {"set_decorations", "decorations", WindowSwitch::decorated},
      {"set_always_on_top", "alwaysOnTop", WindowSwitch::always_on_top},
      {"set_fullscreen", "fullscreen", WindowSwitch::fullscreen},
  };
  for (const auto& [name, argument, which] : switches) {
    if (op != name) continue;
    const auto on = args.get<bool>(argument);
    if (!on) return failure(on.error());
    return platform.set_window_switch(window, which, *on), success();
  }
  return std::nullopt;
}

}  // namespace

Answer window_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                        const Args& args) {
  auto& platform = *app.platform;
  if (op == "get_all_windows") return value(app.window_order);
  const auto label = args.get_or<std::string>("label", caller.window_label);
  if (!label) return failure(label.error());
  const WindowConfig* config = config_of(app.context, *label);
  NativeWindow* window = detail::find_window(app, *label);
  if (!config || !window) return failure("window not found: " + *label);
  if (auto answer = query(platform, *window, *config, op, args)) return *answer;
  if (auto answer = change(platform, *window, *config, op, args)) return *answer;
  return failure(unavailable_text("window", op));
}

Answer webview_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                         const Args& args) {
  auto& platform = *app.platform;
  if (op == "get_all_webviews") {
    json all = json::array();
    for (const auto& label : app.window_order)
      all.push_back({{"label", label}, {"windowLabel", label}});
    return value(all);
  }
  const auto label = args.get_or<std::string>("label", caller.webview_label);
  if (!label) return failure(label.error());
  NativeWindow* window = detail::find_window(app, *label);
  if (!window) return failure("web view not found: " + *label);
  if (op == "webview_position") return value(point_json(platform.webview_bounds(*window).position));
  if (op == "webview_size") return value(size_json(platform.webview_bounds(*window).size));
  if (op == "toggle_devtools") return platform.toggle_developer_tools(*window), success();
  return failure(unavailable_text("webview", op));
}

std::string unavailable_text(std::string_view module, std::string_view op) {
  return "Command " + std::string(module) + "." + std::string(op) +
         " is not available on this platform";
}

}  // namespace veltrisca::shell

#include "shell/modules/drag_drop.hpp"

#include <nlohmann/json.hpp>

#include "shell/events/emitter.hpp"
#include "shell/bridge/json_text.hpp"

namespace veltrisca::shell {

void emit_drag_event(const std::shared_ptr<detail::AppState>& app, std::string_view webview,
                     DragPhase phase, const std::vector<std::string>& paths, int x, int y) {
  using nlohmann::json;
  const json position = {{"x", x}, {"y", y}};
  const auto [name, payload] = [&]() -> std::pair<const char*, json> {
    switch (phase) {
      case DragPhase::enter: return {"drag-enter", {{"paths", paths}, {"position", position}}};
      case DragPhase::over: return {"drag-over", {{"position", position}}};
      case DragPhase::drop: return {"drag-drop", {{"paths", paths}, {"position", position}}};
      case DragPhase::leave: break;
    }
    return {"drag-leave", nullptr};
  }();
  (void)detail::queue_emission(app, {name, to_json_text(payload), std::string(webview)});
}

}  // namespace veltrisca::shell

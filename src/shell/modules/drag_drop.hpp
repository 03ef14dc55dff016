#pragma once
// Files dragged onto a window, reported to that window's page as events of the shell:
//   "drag-enter" {paths, position: {x, y}}, "drag-over" {position}, "drag-drop" {paths, position},
//   "drag-leave" null. Positions are in the web view's logical pixels.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

enum class DragPhase { enter, over, drop, leave };

void emit_drag_event(const std::shared_ptr<detail::AppState>& app, std::string_view webview,
                     DragPhase phase, const std::vector<std::string>& paths, int x, int y);

}  // namespace veltrisca::shell

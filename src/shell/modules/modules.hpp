#pragma once
// The shell's module operations, run on the UI thread once the permission table has allowed the
// call: one function a module, `op` being the operation's name within it. They read the
// arguments, keep the resources and shape the answers; the backend does what is native.
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/bridge/answer.hpp"
#include "shell/bridge/args.hpp"
#include "shell/bridge/permissions.hpp"
#include "shell/seam/platform.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

using OperationDone = std::move_only_function<void(Answer)>;

void run_module_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                          std::string_view command, const nlohmann::json& args,
                          OperationDone done);

Answer event_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                       std::string_view op, const Args& args);
Answer app_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                     std::string_view op, const Args& args);
Answer path_operation(detail::AppState& app, std::string_view op, const Args& args);
Answer resources_operation(detail::AppState& app, std::string_view op, const Args& args);
Answer window_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                        const Args& args);
Answer webview_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                         const Args& args);
Answer image_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                       const Args& args);
Answer menu_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                      const Args& args);
Answer tray_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                      const Args& args);
void opener_operation(detail::AppState& app, std::string_view op, const Args& args,
                      OperationDone done);

// Shared by the modules: an image a page holds, and a menu that can pop up (not a menu bar).
const Image* image_by_id(const detail::AppState& app, ResourceId id);
NativeMenu* popup_menu_by_id(const detail::AppState& app, ResourceId id);
// "Command <module>.<op> is not available on this platform"
std::string unavailable_text(std::string_view module, std::string_view op);

}  // namespace veltrisca::shell

#pragma once
// The shell's module operations, run on the UI thread once the permission table has allowed the
// call. The portable modules are here (events, application information, path text, releasing
// resources); the platform runs the native ones.
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/args.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

void run_module_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                          std::string_view command, const nlohmann::json& args,
                          OperationDone done);

// The portable modules, one function each; `op` is the operation's name within the module.
Answer event_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                       std::string_view op, const Args& args);
Answer app_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                     std::string_view op, const Args& args);
Answer path_operation(detail::AppState& app, std::string_view op, const Args& args);
Answer resources_operation(detail::AppState& app, std::string_view op, const Args& args);

}  // namespace veltrisca::shell

/*
 * Routes a command such as "menu.popup" to its module's function and hands the answer to `done`.
 * The name is split at the first dot; without a dot the whole text is the module and the operation
 * is empty. Most modules answer at once, while the opener is given `done` itself and answers when
 * it has finished.
 */
#include "shell/modules/modules.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"

namespace veltrisca::shell {

void run_module_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                          std::string_view command, const nlohmann::json& arguments,
                          OperationDone done) {
  const auto dot = command.find('.');
  const std::string_view module = command.substr(0, dot);
  const std::string_view op = dot == std::string_view::npos ? "" : command.substr(dot + 1);
  const Args args(arguments);
  if (module == "event") return done(event_operation(app, caller, op, args));
  if (module == "app") return done(app_operation(app, caller, op, args));
  if (module == "path") return done(path_operation(*app, op, args));
  if (module == "resources") return done(resources_operation(*app, op, args));
  // The modules above answer without the calling window; those below run only while it still
  // exists.
  if (!detail::find_window(*app, caller.window_label))
    return done(failure("the calling page is gone"));
  if (module == "window") return done(window_operation(*app, caller, op, args));
  if (module == "webview") return done(webview_operation(*app, caller, op, args));
  if (module == "image") return done(image_operation(*app, caller, op, args));
  if (module == "menu") return done(menu_operation(*app, caller, op, args));
  if (module == "tray") return done(tray_operation(*app, caller, op, args));
  if (module == "opener") return opener_operation(*app, op, args, std::move(done));
  done(failure(not_found_text(command)));
}

// Closes a resource of any kind by id. The answer is success whatever the id named.
Answer resources_operation(detail::AppState& app, std::string_view op, const Args& args) {
  if (op != "close") return failure(not_found_text("resources." + std::string(op)));
  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  app.resources.close(*rid);
  return success();
}

}  // namespace veltrisca::shell

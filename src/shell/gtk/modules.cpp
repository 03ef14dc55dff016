#include "shell/gtk/modules.hpp"

#include "shell/events.hpp"
#include "shell/gtk/module_ops.hpp"

namespace veltrisca::shell::gtk {
namespace {

Answer event_command(WebView& caller, std::string_view op, const json& args,
                     std::string_view prefix = {}) {
  const auto name = string_arg(args, "event");
  if (!name || !is_valid_event_name(*name)) return failure("invalid event name");
  const std::string event = std::string(prefix) + *name;
  auto& app = *caller.app;
  if (op == "listen") {
    if (!args.contains("handler") || !args["handler"].is_number_unsigned())
      return failure("invalid handler");
    return value(app.listeners.add(event, caller.label, args["handler"].get<std::uint64_t>()));
  }
  if (op == "unlisten") {
    if (!args.contains("eventId") || !args["eventId"].is_number_unsigned())
      return failure("invalid event id");
    app.listeners.remove(event, args["eventId"].get<std::uint64_t>());
    return success();
  }
  const json payload = args.contains("payload") ? args["payload"] : json();
  std::optional<std::string> target;
  if (op == "emit_to") {
    target = string_arg(args, "target");
    if (!target) return failure("invalid target");
  } else if (op != "emit") {
    return unknown_operation("event", op);
  }
  auto queued = detail::queue_emission(
      caller.app, {event, payload.dump(-1, ' ', false, json::error_handler_t::replace), target});
  return queued ? success() : failure(queued.error());
}

Answer app_command(WebView& caller, std::string_view op, const json& args) {
  const auto& context = caller.app->context;
  if (op == "name") return value(context.product_name);
  if (op == "version") return value(context.version_text);
  if (op == "identifier") return value(context.identifier);
  if (op == "shell_version") return value(VELTRISCA_SHELL_VERSION);
  if (op == "bundle_type") return value(nullptr);  // not running from an installer package
  if (op == "supports_multiple_windows") return value(false);
  // Application-level events share the event machinery under their own prefix.
  if (op == "register_listener") return event_command(caller, "listen", args, "app:");
  if (op == "remove_listener") return event_command(caller, "unlisten", args, "app:");
  return failure("Command app." + std::string(op) + " is not available on this platform");
}

}  // namespace

void run_module_command(WebView& caller, const std::string& command, const json& args,
                        ModuleDone done) {
  const auto dot = command.find('.');
  const std::string_view module = std::string_view(command).substr(0, dot);
  const std::string_view op = std::string_view(command).substr(dot + 1);
  static const json no_arguments = json::object();
  const json& a = args.is_object() ? args : no_arguments;
  if (module == "event") return done(event_command(caller, op, a));
  if (module == "app") return done(app_command(caller, op, a));
  if (module == "window") return done(window_command(caller, op, a));
  if (module == "webview") return done(webview_command(caller, op, a));
  if (module == "path") return done(path_command(caller, op, a));
  if (module == "image") return done(image_command(caller, op, a));
  if (module == "resources") return done(resources_command(caller, op, a));
  if (module == "menu") return done(menu_command(caller, op, a));
  if (module == "tray") return done(tray_command(caller, op, a));
  if (module == "opener") return opener_command(caller, op, a, std::move(done));
  done(failure("Command " + command + " not found"));
}

}  // namespace veltrisca::shell::gtk

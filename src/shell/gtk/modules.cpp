#include "shell/gtk/modules.hpp"

#include "shell/events.hpp"

namespace veltrisca::shell::gtk {
namespace {

using nlohmann::json;

Answer value(const json& v) { return {true, v.dump()}; }

std::optional<std::string> string_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

Answer event_command(WebView& caller, std::string_view op, const json& args) {
  const auto event = string_arg(args, "event");
  if (!event || !is_valid_event_name(*event)) return failure("invalid event name");
  auto& app = *caller.app;
  if (op == "listen") {
    if (!args.contains("handler") || !args["handler"].is_number_unsigned())
      return failure("invalid handler");
    return value(app.listeners.add(*event, caller.label, args["handler"].get<std::uint64_t>()));
  }
  if (op == "unlisten") {
    if (!args.contains("eventId") || !args["eventId"].is_number_unsigned())
      return failure("invalid event id");
    app.listeners.remove(*event, args["eventId"].get<std::uint64_t>());
    return success();
  }
  const json payload = args.is_object() && args.contains("payload") ? args["payload"] : json();
  std::optional<std::string> target;
  if (op == "emit_to") {
    target = string_arg(args, "target");
    if (!target) return failure("invalid target");
  }
  auto queued = detail::queue_emission(caller.app, {*event, payload.dump(), target});
  return queued ? success() : failure(queued.error());
}

Answer app_command(WebView& caller, std::string_view op) {
  const auto& context = caller.app->context;
  if (op == "name") return value(context.product_name);
  if (op == "version") return value(context.version_text);
  if (op == "identifier") return value(context.identifier);
  if (op == "shell_version") return value(std::string(VELTRISCA_SHELL_VERSION));
  if (op == "bundle_type") return value(nullptr);  // not run from an installer package
  if (op == "supports_multiple_windows") return value(false);
  return failure("unknown operation");
}

}  // namespace

void run_module_command(WebView& caller, const std::string& command, const json& args,
                        ModuleDone done) {
  const auto dot = command.find('.');
  const std::string_view module = std::string_view(command).substr(0, dot);
  const std::string_view op = std::string_view(command).substr(dot + 1);
  if (module == "event") return done(event_command(caller, op, args));
  if (module == "app") return done(app_command(caller, op));
  done(failure("Command " + command + " not found"));
}

}  // namespace veltrisca::shell::gtk

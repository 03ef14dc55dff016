// Events between pages and the shell, and the application-level listeners ("app:" events).
#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/json_text.hpp"
#include "shell/modules/modules.hpp"

namespace veltrisca::shell {
namespace {

// The name is checked before the prefix goes on, so only the page's own part is judged. With
// prefix "app:" and the name "ready", every table lookup and emission below uses "app:ready".
Answer event_operation_named(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                             std::string_view op, const Args& args, std::string_view prefix) {
  const auto name = args.get<std::string>("event");
  if (!name) return failure(name.error());
  if (!is_valid_event_name(*name)) return failure("invalid argument event: not an event name");
  const std::string event = std::string(prefix) + *name;
  if (op == "listen") {
    const auto handler = args.get<std::uint64_t>("handler");
    if (!handler) return failure(handler.error());
    // The entry carries the calling web view's label, and the answer is what the listener table
    // returns for it.
    return value(app->listeners.add(event, caller.webview_label, *handler));
  }
  if (op == "unlisten") {
    const auto id = args.get<std::uint64_t>("eventId");
    if (!id) return failure(id.error());
    // Removal needs both the prefixed name and the id, so a listener has to be removed under the
    // prefix it was added with. The answer is success whatever the table held.
    app->listeners.remove(event, *id);
    return success();
  }
  // Stays empty for "emit"; "emit_to" must name its target. Any other operation is refused here,
  // before the payload is read.
  std::optional<std::string> target;
  if (op == "emit_to") {
    auto named = args.get<std::string>("target");
    if (!named) return failure(named.error());
    target = std::move(*named);
  } else if (op != "emit") {
    return failure(not_found_text("event." + std::string(op)));
  }
  // The payload is optional: an event sent without one carries JSON null.
  const auto payload = args.get_or<nlohmann::json>("payload", nullptr);
  auto queued =
      detail::queue_emission(app, {event, to_json_text(payload.value_or(nullptr)), target});
  return queued ? success() : failure(queued.error());
}

}  // namespace

Answer event_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                       std::string_view op, const Args& args) {
  return event_operation_named(app, caller, op, args, "");
}

Answer app_operation(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                     std::string_view op, const Args& args) {
  const auto& context = app->context;
  if (op == "name") return value(context.product_name);
  if (op == "version") return value(context.version_text);
  if (op == "identifier") return value(context.identifier);
  if (op == "shell_version") return value(VELTRISCA_SHELL_VERSION);
  if (op == "bundle_type") return value(nullptr);  // not running from an installer package
  if (op == "supports_multiple_windows") return value(false);
  // Application-level events share the event machinery under their own prefix.
  if (op == "register_listener") return event_operation_named(app, caller, "listen", args, "app:");
  // Translated to "unlisten" under the same "app:" prefix that register_listener uses; with
  // another prefix the entry would not be found.
  if (op == "remove_listener") return event_operation_named(app, caller, "unlisten", args, "app:");
  return failure("Command app." + std::string(op) + " is not available on this platform");
}

}  // namespace veltrisca::shell

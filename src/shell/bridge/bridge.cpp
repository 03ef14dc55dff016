#include "shell/bridge/bridge.hpp"

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/call.hpp"
#include "shell/bridge/json_text.hpp"
#include "shell/modules/modules.hpp"
#include "shell/seam/test_log.hpp"

namespace veltrisca::shell {
namespace {

// Scans the brackets outside strings: the parser builds its tree recursively, so depth is
// checked before it runs.
bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

void answer_launcher_call(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                          PageCall call, std::shared_ptr<Respond> respond) {
  // The answer follows the events the command emitted before it: a page that sees its call
  // settle has seen every line that came first.
  Call page_call(
      call.command, std::move(call.args), AppHandle(app), caller.window_label,
      [weak = std::weak_ptr(app), webview = caller.webview_label, id = call.id,
       respond](Answer answer) mutable {
        const auto app = weak.lock();
        if (!app) return;
        app->platform->post([weak, webview, id, respond, answer = std::move(answer)]() mutable {
          const auto app = weak.lock();
          if (!app) return;
          while (detail::deliver_queued_emissions(app)) continue;  // every emission before it
          after_pending_deliveries(app, webview, [id, respond, answer = std::move(answer)] {
            (*respond)(reply_text(id, answer.ok, answer.json));
          });
        });
      });
  const std::string command = page_call.command();
  if (!app->dispatch(std::move(page_call)))
    (*respond)(reply_text(call.id, false, to_json_text(not_found_text(command))));
}

}  // namespace

Answer failure(std::string_view text) { return {false, to_json_text(text)}; }
Answer value(const nlohmann::json& v) { return {true, to_json_text(v)}; }

std::expected<PageCall, std::string> parse_call(std::string_view message) {
  if (message.size() > max_call_bytes) return std::unexpected("malformed call: larger than 16 MiB");
  if (nested_deeper_than(message, max_call_depth))
    return std::unexpected("malformed call: nested deeper than 128 levels");
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return std::unexpected("malformed call");
  const auto id = parsed.find("id");
  const auto command = parsed.find("cmd");
  if (id == parsed.end() || !id->is_number_integer() || command == parsed.end() ||
      !command->is_string())
    return std::unexpected("malformed call");
  PageCall call{id->get<std::int64_t>(), command->get<std::string>(), nullptr};
  if (const auto args = parsed.find("args"); args != parsed.end()) call.args = std::move(*args);
  return call;
}

std::string reply_text(std::int64_t id, bool ok, std::string_view value_json) {
  std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":" + (ok ? "true" : "false") +
                     ",\"value\":";
  text += value_json;
  text += '}';
  return text;
}

void handle_page_message(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                         std::string_view message, Respond respond) {
  auto call = parse_call(message);
  if (!call) return respond(std::unexpected(call.error()));
  auto shared = std::make_shared<Respond>(std::move(respond));
  const auto answer = [shared, id = call->id](const Answer& answer) {
    (*shared)(reply_text(id, answer.ok, answer.json));
  };

  const auto route = authorise_call(app->context.permissions, caller, call->command);
  if (!route) {
    test_log("call refuse", call->command);
    return answer(failure(route.error()));
  }
  if (*route == CallRoute::launcher_command)
    return answer_launcher_call(app, caller, std::move(*call), shared);

  // Exactly one answer, whatever the operation does: an operation that fails by an exception
  // answers with its text instead.
  auto answered = std::make_shared<bool>(false);
  const auto done = [answer, answered](Answer a) {
    if (!std::exchange(*answered, true)) answer(a);
  };
  try {
    run_module_operation(app, caller, call->command, call->args, done);
  } catch (const std::exception& error) {
    done(failure("Command " + call->command + " failed: " + error.what()));
  } catch (...) {
    done(failure("Command " + call->command + " failed"));
  }
}

}  // namespace veltrisca::shell

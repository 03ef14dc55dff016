#include "shell/gtk/calls.hpp"

#include <cstdint>
#include <unordered_map>

#include "shell/gtk/modules.hpp"
#include "shell/permissions.hpp"
#include "shell/ui_thread.hpp"

namespace veltrisca::shell::gtk {
namespace {

struct ReplyRef {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

struct PendingReply {
  std::unique_ptr<WebKitScriptMessageReply, ReplyRef> reply;
  GObjectPtr<JSCContext> context;
  std::int64_t call_id;
};

// Replies are WebKit objects and stay on the UI thread; workers answer by key.
std::unordered_map<std::uint64_t, PendingReply> pending;
std::uint64_t next_key = 1;

void send_reply(std::uint64_t key, const Answer& answer) {
  const auto it = pending.find(key);
  if (it == pending.end()) return;
  const auto& p = it->second;
  const std::string text = "{\"id\":" + std::to_string(p.call_id) +
                           ",\"ok\":" + (answer.ok ? "true" : "false") + ",\"value\":" +
                           answer.json + "}";
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(p.context.get(), text.c_str()));
  webkit_script_message_reply_return_value(p.reply.get(), value.get());
  pending.erase(it);
}

Answer not_found(std::string_view command) {
  return failure("Command " + std::string(command) + " not found");
}

}  // namespace

void handle_bridge_message(WebView& webview, JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "malformed call");
    return;
  }
  GCharPtr text(jsc_value_to_string(message));
  const auto call = nlohmann::json::parse(text.get(), nullptr, false);
  if (!call.is_object() || !call.contains("id") || !call["id"].is_number_integer() ||
      !call.contains("cmd") || !call["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed call");
    return;
  }
  const std::string command = call["cmd"].get<std::string>();
  nlohmann::json args = call.value("args", nlohmann::json::object());

  webkit_script_message_reply_ref(reply);
  const auto key = next_key++;
  pending.emplace(key, PendingReply{std::unique_ptr<WebKitScriptMessageReply, ReplyRef>(reply),
                                    GObjectPtr<JSCContext>::retain(jsc_value_get_context(message)),
                                    call["id"].get<std::int64_t>()});

  const OriginKind origin = webview.local_page ? OriginKind::local : OriginKind::remote;
  const auto& table = webview.app->context.permissions;

  if (is_module_command(command)) {
    if (resolve(table, command, webview.window_label, webview.label, origin, webview.page_uri).empty()) {
      send_reply(key, failure(not_allowed_text(command)));
      return;
    }
    run_module_command(webview, command, args,
                       [key](Answer answer) { send_reply(key, answer); });
    return;
  }

  // The launcher's own commands stand outside the table, for our own page only.
  if (origin != OriginKind::local) {
    send_reply(key, failure(not_allowed_text(command)));
    return;
  }
  // The answer follows the events the command emitted before it: a page that sees its call
  // settle has seen every line that came first.
  Call page_call(command, std::move(args), AppHandle(webview.app), webview.window_label,
                 [key, label = webview.label](Answer answer) {
                   post_to_ui([key, label, answer = std::move(answer)]() mutable {
                     WebView* caller = find_webview(label);
                     if (caller) detail::deliver_queued_emissions(*caller->app);
                     if (!caller) return send_reply(key, answer);
                     after_pending_deliveries(*caller, [key, answer = std::move(answer)] {
                       send_reply(key, answer);
                     });
                   });
                 });
  if (!webview.app->dispatch(std::move(page_call))) send_reply(key, not_found(command));
}

}  // namespace veltrisca::shell::gtk

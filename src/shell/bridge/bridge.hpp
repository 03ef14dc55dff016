#pragma once
// The native end of the script bridge: reads a page's call, decides whether the page may make
// it, runs it, and answers it exactly once. The backend only hands over the message and carries
// the answer back.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/permissions.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

inline constexpr std::size_t max_call_bytes = 16 * 1024 * 1024;
inline constexpr int max_call_depth = 128;

struct PageCall {
  std::int64_t id = 0;
  std::string command;
  nlohmann::json args;  // an object, or null when the call gave none
};

// A call's text as the page script sends it: {"id": <integer>, "cmd": <string>, "args": ...}.
// Too large or too deeply nested messages are refused before a tree is built.
std::expected<PageCall, std::string> parse_call(std::string_view message);

// The reply text the page script expects for a call.
std::string reply_text(std::int64_t id, bool ok, std::string_view value_json);

// Called once with the reply text for the page, or with an error when the message was not a
// call at all (then there is no id to answer). Always on the UI thread.
using Respond = std::move_only_function<void(std::expected<std::string, std::string>)>;

// UI thread.
void handle_page_message(const std::shared_ptr<detail::AppState>& app, const Caller& caller,
                         std::string_view message, Respond respond);

}  // namespace veltrisca::shell

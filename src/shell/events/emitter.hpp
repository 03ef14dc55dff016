#pragma once
// Events on their way from the launcher to the pages: queued from any thread, flushed on the UI
// thread in batches, and bounded (see max_backlog_bytes).
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/events/page_channel.hpp"

namespace veltrisca::shell::detail {

struct AppState;

struct PendingEmission {
  std::string event;
  std::string payload_json;
  std::optional<std::string> target;  // a web-view label, or every listener
  // A run of `count` text payloads without line feeds, made of consecutive emissions of one
  // event to one target: `payload_json` then holds their JSON string contents joined by "\n".
  bool run = false;
  std::size_t count = 1;
};

// Events emitted and not yet taken by their page are held to about this many bytes: beyond it,
// producers that wait for room (run_setup) stop reading their child, which then waits on its pipe.
// Eight page calls' worth keeps a flood's pipeline full.
inline constexpr std::size_t max_backlog_bytes = 8 * max_delivery_bytes;

// Under the state's mutex: whether producers may go on.
bool has_emission_room(const AppState& state);

// UI thread: the pages' backlogs changed (a delivery was queued, sent, answered or dropped); wakes
// the producers waiting for room once there is some.
void note_page_backlog(const std::shared_ptr<AppState>& state);

// Queues an emission for the UI thread. A lone event leaves at once; while events keep coming
// they are flushed every 50 ms, so a flood costs a few hops and evaluations, not one per event.
std::expected<void, std::string> queue_emission(const std::shared_ptr<AppState>& state,
                                                PendingEmission emission);

// UI thread: hands the oldest queued emissions, about one page call's worth, to the pages now.
// True while more are queued.
bool deliver_queued_emissions(const std::shared_ptr<AppState>& state);

}  // namespace veltrisca::shell::detail

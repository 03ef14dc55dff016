#pragma once
// What the shell keeps for the running application. Shared by every AppHandle; members that
// the UI thread alone touches are marked so.
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/events.hpp"
#include "shell/page_channel.hpp"
#include "shell/page_guard.hpp"
#include "shell/platform.hpp"
#include "shell/resources.hpp"

namespace veltrisca::shell::detail {

struct PendingEmission {
  std::string event;
  std::string payload_json;
  std::optional<std::string> target;  // a web-view label, or every listener
  // A run of `count` text payloads without line feeds, made of consecutive emissions of one
  // event to one target: `payload_json` then holds their JSON string contents joined by "\n".
  bool run = false;
  std::size_t count = 1;
};

struct AppState {
  AppState(AppContext built, std::unique_ptr<Platform> backend)
      : context(std::move(built)), platform(std::move(backend)) {}

  const AppContext context;
  const std::unique_ptr<Platform> platform;
  std::vector<std::pair<std::string, Facility>> facilities;
  Dispatch dispatch;
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> home_dir;

  // Any thread.
  std::mutex mutex;
  std::set<std::string, std::less<>> live_windows;
  std::deque<PendingEmission> emissions;
  std::size_t queued_bytes = 0;  // of the payloads in `emissions`
  // The largest backlog of one page: deliveries waiting in its channel or in an evaluation it has
  // not answered yet. Written by the UI thread.
  std::size_t page_backlog_bytes = 0;
  // Producers waiting for the backlog to fall below its bound (see AppHandle::emission_room).
  std::vector<std::move_only_function<void()>> room_waiters;
  bool flush_scheduled = false;
  bool shutting_down = false;

  // UI thread only.
  EventListeners listeners;
  ResourceTable resources;
  std::map<std::string, PageChannel, std::less<>> pages;  // by web-view label
  std::map<std::string, PageGuard, std::less<>> guards;   // by web-view label
  std::map<std::string, ResourceId, std::less<>> menu_bars;  // by window label
};

// Events emitted and not yet taken by their page are held to about this many bytes: beyond it,
// producers that wait for room (run_setup) stop reading their child, which then waits on its pipe.
// Eight page calls' worth keeps a flood's pipeline full.
inline constexpr std::size_t max_backlog_bytes = 8 * max_delivery_bytes;

// Under the state's mutex: whether producers may go on.
inline bool has_emission_room(const AppState& state) {
  return state.queued_bytes + state.page_backlog_bytes < max_backlog_bytes;
}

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

bool has_facility(const AppState& state, std::string_view name);

}  // namespace veltrisca::shell::detail

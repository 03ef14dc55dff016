#pragma once
// What the shell keeps for the running application. Shared by every AppHandle; members that
// the UI thread alone touches are marked so.
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/events.hpp"

namespace veltrisca::shell::detail {

struct PendingEmission {
  std::string event;
  std::string payload_json;
  std::optional<std::string> target;  // a web-view label, or every listener
};

struct AppState {
  explicit AppState(AppContext built) : context(std::move(built)) {}

  AppContext context;
  std::vector<std::pair<std::string, Facility>> facilities;
  Dispatch dispatch;
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> home_dir;

  // Any thread.
  std::mutex mutex;
  std::set<std::string, std::less<>> live_windows;
  std::deque<PendingEmission> emissions;
  bool flush_scheduled = false;
  bool shutting_down = false;

  // UI thread only.
  EventListeners listeners;
};

// Queues an emission for the UI thread. A lone event leaves at once; while events keep coming
// they are flushed about once a frame, so a flood costs a few hops and evaluations, not one per
// event.
std::expected<void, std::string> queue_emission(const std::shared_ptr<AppState>& state,
                                                PendingEmission emission);

// UI thread: hands every queued emission to the pages now.
void deliver_queued_emissions(AppState& state);

bool has_facility(const AppState& state, std::string_view name);

}  // namespace veltrisca::shell::detail

#pragma once
// What the shell keeps for the running application. Shared by every AppHandle; members that
// the UI thread alone touches are marked so.
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/events/emitter.hpp"
#include "shell/events/events.hpp"
#include "shell/bridge/facilities.hpp"
#include "shell/events/page_channel.hpp"
#include "shell/pages/page_guard.hpp"
#include "shell/seam/platform.hpp"
#include "shell/modules/resources.hpp"

namespace veltrisca::shell::detail {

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
  // The windows the backend made, by label and in the order they were made: each lives until
  // its backend reports it closed. After `platform`, so that they go before it.
  std::map<std::string, std::shared_ptr<NativeWindow>, std::less<>> windows;
  std::vector<std::string> window_order;
  // What a backend reported it could not go on from; the loop has been ended.
  std::optional<std::string> failure;
};

bool has_facility(const AppState& state, std::string_view name);

// The start-up sequence on the state's platform (app.cpp): the toolkit, then each configured
// window made, given its page guard, sent to its start-up page and shown, then the event loop.
// Returns only when one of them failed or the loop ended.
std::expected<void, std::string> run_app(const std::shared_ptr<AppState>& state);
// Makes the window with its page guard and start-up load, and shows it.
std::expected<void, std::string> open_window(const std::shared_ptr<AppState>& state,
                                             const WindowConfig& config);
// The window of that label while it lives.
NativeWindow* find_window(const AppState& state, std::string_view label);

}  // namespace veltrisca::shell::detail

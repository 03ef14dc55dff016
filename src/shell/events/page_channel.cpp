#include "shell/events/page_channel.hpp"

#include <algorithm>
#include <utility>

#include "shell/app_state.hpp"

#ifdef VELTRISCA_BENCH_MARKS
#include <cstdio>
#endif

namespace veltrisca::shell {
namespace {

#ifdef VELTRISCA_BENCH_MARKS
struct BenchStamp {
  double oldest_emission_ms = 0;
  std::size_t events = 0;
};
std::map<std::string, BenchStamp, std::less<>> bench_stamps;  // by web view; UI thread only

// The page prints it on its console (written to standard output in benchmark builds) from the
// first animation frame after the delivery ran.
std::string bench_frame_report(std::string_view webview) {
  const auto it = bench_stamps.find(webview);
  if (it == bench_stamps.end()) return {};
  // Lone events only: a frame request per flood batch would make the page render frames that
  // the flood itself does not ask for.
  if (it->second.events != 1) {
    bench_stamps.erase(it);
    return {};
  }
  char script[320];
  std::snprintf(script, sizeof script,
                ";requestAnimationFrame(()=>{const now=performance.timeOrigin+performance.now();"
                "console.log('bench-mark emission-to-frame-ms '+(now-%.3f).toFixed(2)+' events %zu "
                "at '+(now/1000).toFixed(6))})",
                it->second.oldest_emission_ms, it->second.events);
  bench_stamps.erase(it);
  return script;
}
#endif

void run_jobs_after_deliveries(PageChannel& channel) {
  auto jobs = std::exchange(channel.after_deliveries, {});
  for (auto& job : jobs) job();
}

void send_now(const std::shared_ptr<detail::AppState>& app, const std::string& webview,
              PageChannel& channel) {
  std::string script = std::move(channel.pending.front());
  channel.pending.pop_front();
  script += "])";
#ifdef VELTRISCA_BENCH_MARKS
  script += bench_frame_report(webview);
#endif
  channel.in_flight = true;
  channel.in_flight_bytes = script.size();
  NativeWindow* window = detail::find_window(*app, webview);
  if (!window) return;
  // The channel may be gone or show another page when the page answers: looked up again.
  app->platform->evaluate(*window, script,
                          [weak = std::weak_ptr(app), webview, generation = channel.generation] {
                            const auto app = weak.lock();
                            if (!app) return;
                            const auto it = app->pages.find(webview);
                            if (it == app->pages.end() || it->second.generation != generation)
                              return;
                            auto& channel = it->second;
                            channel.in_flight = false;
                            channel.in_flight_bytes = 0;
                            if (!channel.pending.empty()) send_now(app, webview, channel);
                            else run_jobs_after_deliveries(channel);
                            detail::note_page_backlog(app);
                          });
}

}  // namespace

constexpr std::string_view delivery_head =
    "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver([";

PageChannel& pending_deliveries(const std::shared_ptr<detail::AppState>& app,
                                std::string_view webview) {
  auto& channel = app->pages[std::string(webview)];
  if (channel.pending.empty()) open_next_call(channel);
  return channel;
}

void open_next_call(PageChannel& channel) { channel.pending.emplace_back(delivery_head); }

void send_deliveries(const std::shared_ptr<detail::AppState>& app, std::string_view webview) {
  const auto it = app->pages.find(webview);
  if (it == app->pages.end() || it->second.in_flight || it->second.pending.empty()) return;
  send_now(app, std::string(webview), it->second);
}

void after_pending_deliveries(const std::shared_ptr<detail::AppState>& app,
                              std::string_view webview, std::move_only_function<void()> job) {
  const auto it = app->pages.find(webview);
  if (it == app->pages.end() || (!it->second.in_flight && it->second.pending.empty()))
    return job();
  it->second.after_deliveries.push_back(std::move(job));
}

void page_replaced(const std::shared_ptr<detail::AppState>& app, std::string_view webview) {
  app->listeners.forget_webview(webview);
  app->resources.drop_owner(webview);
  auto& channel = app->pages[std::string(webview)];
  channel.pending.clear();
  channel.in_flight = false;
  channel.in_flight_bytes = 0;
  ++channel.generation;
  run_jobs_after_deliveries(channel);
  detail::note_page_backlog(app);
}

#ifdef VELTRISCA_BENCH_MARKS
void bench_note_emission(std::string_view webview, double wall_clock_ms, std::size_t events) {
  auto it = bench_stamps.find(webview);
  if (it == bench_stamps.end()) it = bench_stamps.emplace(std::string(webview), BenchStamp{}).first;
  if (it->second.events == 0) it->second.oldest_emission_ms = wall_clock_ms;
  it->second.events += events;
}
#endif

void page_closed(const std::shared_ptr<detail::AppState>& app, std::string_view webview) {
  page_replaced(app, webview);
  if (const auto it = app->pages.find(webview); it != app->pages.end()) app->pages.erase(it);
  detail::note_page_backlog(app);
}

namespace detail {

void note_page_backlog(const std::shared_ptr<AppState>& state) {
  std::size_t largest = 0;
  for (const auto& [webview, channel] : state->pages) {
    std::size_t bytes = channel.in_flight_bytes;
    for (const auto& call : channel.pending) bytes += call.size();
    largest = std::max(largest, bytes);
  }
  std::vector<std::move_only_function<void()>> woken;
  {
    std::lock_guard lock(state->mutex);
    state->page_backlog_bytes = largest;
    if (has_emission_room(*state)) woken = std::exchange(state->room_waiters, {});
  }
  for (auto& wake : woken) wake();
}

}  // namespace detail

}  // namespace veltrisca::shell

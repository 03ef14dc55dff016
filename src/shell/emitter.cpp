// The event emitter: emissions from any thread, delivered on the UI thread to the listeners of
// each page in emission order.
#include <algorithm>
#include <chrono>

#include "shell/app_state.hpp"

#ifdef VELTRISCA_BENCH_MARKS
#include <ctime>
#endif

namespace veltrisca::shell::detail {
namespace {

#ifdef VELTRISCA_BENCH_MARKS
// Benchmark builds: when the oldest emission still queued was made (wall clock, ms); guarded by
// the state's mutex.
double bench_oldest_queued_ms = 0;

double wall_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
#endif

constexpr std::chrono::milliseconds flush_interval{16};

// Having flushed something, look again a frame later before letting emitters post again.
void flush_emissions(const std::shared_ptr<AppState>& state) {
  {
    std::lock_guard lock(state->mutex);
    if (state->emissions.empty()) {
      state->flush_scheduled = false;  // the next emitter posts again
      return;
    }
  }
  deliver_queued_emissions(state);
  state->platform->post_after(flush_interval, [state] { flush_emissions(state); });
}

}  // namespace

void deliver_queued_emissions(const std::shared_ptr<AppState>& state) {
  std::deque<PendingEmission> batch;
#ifdef VELTRISCA_BENCH_MARKS
  double emitted_ms;
#endif
  {
    std::lock_guard lock(state->mutex);
    batch.swap(state->emissions);
#ifdef VELTRISCA_BENCH_MARKS
    emitted_ms = bench_oldest_queued_ms;
#endif
  }
  std::vector<std::pair<std::string, std::string>> per_view;
  for (const auto& e : batch) {
    const auto event_json = to_json_text(e.event);
    for (const Listener* l : state->listeners.of(e.event, e.target ? &*e.target : nullptr)) {
      auto it = std::ranges::find(per_view, l->webview_label,
                                  &std::pair<std::string, std::string>::first);
      if (it == per_view.end()) it = per_view.insert(per_view.end(), {l->webview_label, {}});
      auto& out = it->second;
      if (!out.empty()) out += ',';
      out += '[';
      out += std::to_string(l->handler);
      out += ',';
      out += event_json;
      out += ',';
      out += std::to_string(l->id);
      out += ',';
      out += e.payload_json;
      out += ']';
    }
  }
  for (auto& [label, deliveries] : per_view) {
#ifdef VELTRISCA_BENCH_MARKS
    bench_note_emission(label, emitted_ms, batch.size());
#endif
    queue_deliveries(state, label, deliveries);
  }
}

std::expected<void, std::string> queue_emission(const std::shared_ptr<AppState>& state,
                                                PendingEmission emission) {
  bool post;
  {
    std::lock_guard lock(state->mutex);
    if (state->shutting_down) return std::unexpected("the event loop has ended");
#ifdef VELTRISCA_BENCH_MARKS
    if (state->emissions.empty()) bench_oldest_queued_ms = wall_clock_ms();
#endif
    state->emissions.push_back(std::move(emission));
    post = !std::exchange(state->flush_scheduled, true);
  }
  if (post && !state->platform->post([state] { flush_emissions(state); }))
    return std::unexpected("the event loop has ended");
  return {};
}

}  // namespace veltrisca::shell::detail

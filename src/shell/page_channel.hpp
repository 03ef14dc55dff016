#pragma once
// Event deliveries to one page. While one evaluation is in flight the next deliveries wait and
// leave together, so a flood becomes a few large evaluations instead of one round trip per
// event. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

struct PageChannel {
  std::string pending;  // the items of the next deliver() call, comma-separated
  bool in_flight = false;
  std::uint64_t generation = 0;  // counts the pages the web view has shown
  // Jobs that must not overtake the events queued before them (answers to the page's calls).
  std::vector<std::move_only_function<void()>> after_deliveries;
};

// The page script's entry point for a batch of deliveries.
std::string delivery_script(std::string_view deliveries);

void queue_deliveries(const std::shared_ptr<detail::AppState>& app, std::string_view webview,
                      std::string deliveries);

// Runs the job once every event queued so far for this page has been delivered (at once when
// none is waiting).
void after_pending_deliveries(const std::shared_ptr<detail::AppState>& app,
                              std::string_view webview, std::move_only_function<void()> job);

// The web view starts showing another page: the old page's listeners, undelivered events and
// resources go; waiting jobs run now.
void page_replaced(const std::shared_ptr<detail::AppState>& app, std::string_view webview);

// The web view is gone.
void page_closed(const std::shared_ptr<detail::AppState>& app, std::string_view webview);

#ifdef VELTRISCA_BENCH_MARKS
// Benchmark builds: the wall-clock time (ms) of the oldest emission among the deliveries queued
// next for this web view. The evaluation that carries them then reports, from the page, how long
// after it the next frame came.
void bench_note_emission(std::string_view webview, double wall_clock_ms, std::size_t events);
#endif

}  // namespace veltrisca::shell

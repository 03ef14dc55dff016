#pragma once
// Event deliveries to one page. While one evaluation is in flight the next deliveries wait and
// leave together (in calls of about max_delivery_bytes), so a flood becomes a few large
// evaluations instead of one round trip per event. UI thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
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
  // The scripts of the next deliver() calls, the last as far as it is written: each its head,
  // then its items, comma-separated. Empty while no delivery waits.
  std::deque<std::string> pending;
  bool in_flight = false;
  std::size_t in_flight_bytes = 0;  // the evaluation's script, until the page has run it
  std::uint64_t generation = 0;  // counts the pages the web view has shown
  // Jobs that must not overtake the events queued before them (answers to the page's calls).
  std::vector<std::move_only_function<void()>> after_deliveries;
};

// A call grows to about this size before the next one starts: converting and running one
// evaluation holds the UI thread (and the page) for a time that grows with its size.
inline constexpr std::size_t max_delivery_bytes = 1024 * 1024;

// The page's channel with a call open for more deliveries, the last of `pending`. Deliveries are
// written into it in place (after a comma unless the text ends with the call's opening "["), so
// a flood's text is copied once on its way to the page.
PageChannel& pending_deliveries(const std::shared_ptr<detail::AppState>& app,
                                std::string_view webview);

// Starts the next call, once the open one has its items closed.
void open_next_call(PageChannel& channel);

// Sends the first call pending_deliveries() holds, unless an evaluation is in flight; each
// evaluation's answer sends the next call.
void send_deliveries(const std::shared_ptr<detail::AppState>& app, std::string_view webview);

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

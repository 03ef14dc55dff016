// Benchmark time marks (bench_marks.hpp); no WebView2 twin, as there.
#ifdef VELTRISCA_BENCH_MARKS
#include "shell/gtk/bench_marks.hpp"

#include <glib.h>

#include <cstdio>
#include <ctime>

namespace veltrisca::shell::gtk::bench {
namespace {

constexpr guint tick_ms = 5;
// Stalls above this are also printed one by one with their wall-clock end, so the harness can
// tell a stall of the start-up from one during a log flood.
constexpr double listed_stall_ms = 16;

struct StallWatch {
  gint64 last_tick_us = 0;
  gint64 last_report_us = 0;
  double max_stall_ms = 0;
};

double wall_clock_seconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000) / 1e6;
}

void report(double max_stall_ms) {
  std::fprintf(stderr, "bench-mark max-stall-ms %.3f\n", max_stall_ms);
  std::fflush(stderr);
}

// A tick that comes later than its interval means the UI thread was busy for the difference.
gboolean on_tick(gpointer data) {
  auto& watch = *static_cast<StallWatch*>(data);
  const gint64 now = g_get_monotonic_time();
  const double stall_ms = static_cast<double>(now - watch.last_tick_us) / 1000.0 - tick_ms;
  watch.last_tick_us = now;
  if (stall_ms > listed_stall_ms)
    std::fprintf(stderr, "bench-mark stall-ms %.3f at %.6f\n", stall_ms, wall_clock_seconds());
  const bool new_max = stall_ms > watch.max_stall_ms;
  if (new_max) watch.max_stall_ms = stall_ms;
  if (new_max || now - watch.last_report_us >= G_USEC_PER_SEC) {
    watch.last_report_us = now;
    report(watch.max_stall_ms);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void page_loaded() {
  static bool printed = false;
  if (printed) return;
  printed = true;
  // Wall-clock time, so the harness can compare it with its own exec time and the fixtures' marks.
  std::fprintf(stderr, "bench-mark page-loaded %.6f\n", wall_clock_seconds());
  std::fflush(stderr);
}

void start_stall_monitor() {
  // The idle measurement turns the monitor off: its own ticks would be all it sees.
  if (g_getenv("VELTRISCA_BENCH_NO_STALL_MONITOR")) return;
  static StallWatch watch;
  watch.last_tick_us = watch.last_report_us = g_get_monotonic_time();
  g_timeout_add(tick_ms, on_tick, &watch);
}

}  // namespace veltrisca::shell::gtk::bench
#endif

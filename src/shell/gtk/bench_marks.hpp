#pragma once
// Benchmark builds only (VELTRISCA_BENCH_MARKS): time marks on standard error for bench/, never
// compiled into the product.
// No WebView2 twin: the benchmarks run on Linux only.
#ifdef VELTRISCA_BENCH_MARKS
namespace veltrisca::shell::gtk::bench {
void page_loaded();          // the first page finished loading
void start_stall_monitor();  // watches how late the UI thread runs its timers
}  // namespace veltrisca::shell::gtk::bench
#endif

#include "shell/ui_thread.hpp"

#include <glib.h>

#include <atomic>

#include "shell/gtk/ui_loop.hpp"

namespace veltrisca::shell {
namespace {

std::atomic<bool> loop_ended{false};

using Job = std::move_only_function<void()>;

gboolean run_job(gpointer data) {
  (*static_cast<Job*>(data))();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

bool post_to_ui(std::move_only_function<void()> job) {
  if (loop_ended.load(std::memory_order_acquire)) return false;
  // Always queued, even from the UI thread itself, so a job never runs inside its caller.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job(std::move(job)), free_job);
  return true;
}

bool post_to_ui_after(std::chrono::milliseconds delay, std::move_only_function<void()> job) {
  if (loop_ended.load(std::memory_order_acquire)) return false;
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_job,
                     new Job(std::move(job)), free_job);
  return true;
}

namespace gtk {
void mark_ui_loop_ended() { loop_ended.store(true, std::memory_order_release); }
}  // namespace gtk

}  // namespace veltrisca::shell

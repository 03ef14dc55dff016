#pragma once

namespace veltrisca::shell::gtk {
// After this, post_to_ui refuses new jobs.
void mark_ui_loop_ended();
}  // namespace veltrisca::shell::gtk

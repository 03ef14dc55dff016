#pragma once
// What a page may make the window do, decided in one place: the backends translate their
// engine's requests into these and carry out the verdict.
#include <string_view>

namespace veltrisca::shell {

enum class NavigationCause { shell_start_up, link, form, back_forward, reload, other };

struct NavigationRequest {
  NavigationCause cause;
  std::string_view target_url;
  bool main_frame;
};

enum class Verdict { allow, refuse };

// The window shows our embedded page only through the shell's own start-up load: no page (ours
// included) may bring it back by a link, a script, a form, a redirect, history or a reload, as
// each would run the installer again. Everything else may load; what the page can do once
// loaded is the permission table's business.
Verdict decide_navigation(const NavigationRequest& request);

// A page never opens a second window inside the launcher.
Verdict decide_new_window(std::string_view target_url);

}  // namespace veltrisca::shell

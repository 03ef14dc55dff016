#include "shell/navigation.hpp"

#include "shell/origin.hpp"

namespace veltrisca::shell {

Verdict decide_navigation(const NavigationRequest& request) {
  if (!is_local_scheme_url(request.target_url)) return Verdict::allow;
  return request.main_frame && request.cause == NavigationCause::shell_start_up ? Verdict::allow
                                                                                : Verdict::refuse;
}

Verdict decide_new_window(std::string_view) { return Verdict::refuse; }

}  // namespace veltrisca::shell

#include "shell/navigation.hpp"

#include "shell/origin.hpp"

namespace veltrisca::shell {

Verdict decide_navigation(const NavigationRequest& request) {
  if (request.cause == NavigationCause::file_drop && request.main_frame) return Verdict::refuse;
  if (!is_local_scheme_url(request.target_url)) return Verdict::allow;
  return request.main_frame && request.cause == NavigationCause::shell_start_up ? Verdict::allow
                                                                                : Verdict::refuse;
}

Verdict decide_new_window(std::string_view) { return Verdict::refuse; }

Verdict decide_close(CloseRequester requester) {
  return requester == CloseRequester::user ? Verdict::allow : Verdict::refuse;
}

Verdict decide_download(std::string_view) { return Verdict::ask_user; }

std::string clean_download_name(std::string_view suggested) {
  // Both separators count, whatever the platform: the name comes from a server.
  const auto slash = suggested.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  std::string cleaned;
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) cleaned += c;
  return cleaned.empty() ? std::string("descarcare") : cleaned;
}

Verdict decide_permission(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera:
    case PermissionKind::microphone:
    case PermissionKind::screen: return Verdict::ask_user;
    default: return Verdict::refuse;
  }
}

bool keep_context_menu_entry(ContextMenuEntry entry, bool developer_build) {
  switch (entry) {
    case ContextMenuEntry::download:
    case ContextMenuEntry::new_window: return false;
    case ContextMenuEntry::inspector: return developer_build;
    case ContextMenuEntry::other: return true;
  }
  return false;
}

}  // namespace veltrisca::shell

#pragma once
// What a page shown in the window may make it do, decided in one place: the backends translate
// their engine's requests into these and carry out the verdict.
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrisca::shell {

enum class Verdict { allow, refuse, ask_user };

enum class NavigationCause { shell_start_up, link, form, back_forward, reload, file_drop, other };

struct NavigationRequest {
  NavigationCause cause;
  std::string_view target_url;
};

// The window shows our embedded page only through the shell's own start-up load: no page (ours
// included) may bring it back by a link, a script, a form, a redirect, history or a reload, as
// each would run the installer again. A file dropped on the window never replaces the page, and
// no file: address is ever shown (the launcher needs none, and the engine re-spells a dropped
// file's address, so matching it against the drop is not enough). Everything else may load;
// what a page can do once loaded is the permission table's business. A frame's navigation is
// judged by the same rule (no engine here tells every frame apart).
Verdict decide_navigation(const NavigationRequest& request);

// The schemes a navigation may show in the window: the web's (http, https), the engine's own
// documents (about, data, blob, javascript) and our local scheme. Any other address is one the
// engine would hand to another program (mailto:, ms-settings:, any scheme registered with the
// system) or one the launcher needs none of: refused, so a page never starts a program.
bool shown_in_the_window(std::string_view url);

// A page never opens a second window inside the launcher.
Verdict decide_new_window(std::string_view target_url);

// The user closes the window; a page cannot (its window.close() is ignored).
enum class CloseRequester { user, page };
Verdict decide_close(CloseRequester requester);

// A download is saved only where the user says, after asking.
Verdict decide_download(std::string_view source_url);

// The name a download is offered under: no folder parts, no leading dots (a hidden or
// relative name), no control or invisible formatting characters (a right-to-left override makes
// "Factura\u202Efdp.sh" read as "Facturahs.pdf"), at most max_download_name_bytes of UTF-8 with
// the extension kept, never empty.
inline constexpr std::size_t max_download_name_bytes = 255;
std::string clean_download_name(std::string_view suggested);

// A question put to the user for a page (where to save a download, whether to grant a device):
// one open at a time per web view, later requests are refused while it is open, and so is a
// request while the asking origin is unknown (nothing committed yet, or an origin that cannot be
// named), since the user must be told who asks. `origin` is empty when unknown.
Verdict decide_question(bool question_open, std::string_view origin);

// Device and feature requests of a page. Capture devices are the user's to grant, each time;
// everything else is refused without asking.
enum class PermissionKind { camera, microphone, screen, geolocation, notifications, other };
Verdict decide_permission(PermissionKind kind);

// Context menu entries that would get around the rules above (saving without asking, opening a
// window) are removed; the inspector only in test builds. Editing and the rest stay.
enum class ContextMenuEntry { download, new_window, inspector, other };
bool keep_context_menu_entry(ContextMenuEntry entry, bool developer_build);

}  // namespace veltrisca::shell

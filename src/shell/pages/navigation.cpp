/*
 * Gives the allow, refuse or ask-the-user verdict on what a page tries to do, and cleans the name
 * a download is offered under. The decisions keep no state: the caller passes in what matters,
 * such as the cause of a navigation or whether a question is already open. Each decide function
 * returns through one helper that logs the verdict and hands it back unchanged.
 */
#include "shell/pages/navigation.hpp"

#include <optional>
#include <utility>

#include "shell/pages/origin.hpp"
#include "shell/seam/test_log.hpp"

namespace veltrisca::shell {
namespace {

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "allow";
    case Verdict::refuse: return "refuse";
    case Verdict::ask_user: return "ask";
  }
  // Reached only by a value outside the enumerators; without a default, a compiler can warn when a
  // new verdict is not named here.
  return "?";
}

std::string_view cause_name(NavigationCause cause) {
  switch (cause) {
    case NavigationCause::shell_start_up: return "start-up";
    case NavigationCause::link: return "link";
    case NavigationCause::form: return "form";
    case NavigationCause::back_forward: return "history";
    case NavigationCause::reload: return "reload";
    case NavigationCause::file_drop: return "drop";
    case NavigationCause::other: return "other";
  }
  return "?";
}

Verdict logged(Verdict verdict, std::string_view what, std::string_view detail) {
  test_log(std::string(what) + " " + std::string(verdict_name(verdict)), detail);
  return verdict;
}

Verdict judge_navigation(const NavigationRequest& request) {
  // Tested before the address, so even an https: link dropped on the window does not load.
  if (request.cause == NavigationCause::file_drop) return Verdict::refuse;
  if (!shown_in_the_window(request.target_url)) return Verdict::refuse;
  if (!is_local_scheme_url(request.target_url)) return Verdict::allow;
  return request.cause == NavigationCause::shell_start_up ? Verdict::allow : Verdict::refuse;
}

// One code point of well-formed UTF-8 at the start of `text` and its length; nothing for a
// malformed sequence. Written here because the portable shell has no text library, and a name
// needs only this much.
std::optional<std::pair<char32_t, std::size_t>> next_code_point(std::string_view text) {
  // Goes through unsigned char because plain char may be signed, and bytes from 0x80 up would then
  // compare as negative. The text must not be empty, as byte 0 is read unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
  std::size_t length;
  char32_t point;
  // Each mask keeps the lead byte's payload bits. 0xc0 and 0xc1 could only begin overlong forms,
  // and bytes above 0xf4 only values past 0x10ffff, so they fail along with stray continuation
  // bytes.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2, point = lead & 0x1f;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3, point = lead & 0x0f;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4, point = lead & 0x07;
  else return std::nullopt;
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    // Six more bits for each continuation byte: 0xc3 0xa9 gives 0x03, then (0x03 << 6) | 0x29 =
    // 0xe9.
    point = (point << 6) | (byte(i) & 0x3f);
  }
  // Indexed by length: the smallest value that needs that many bytes. The bytes e0 80 af decode to
  // 0x2f, a '/', but 0x2f is below 0x800, so this overlong spelling is refused. Surrogates are no
  // characters of their own and fail too.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
    return std::nullopt;
  return std::pair{point, length};
}

// Controls, and the characters that change how a name reads without showing themselves: bidi
// embeddings, overrides and isolates, zero-width characters, separators, the byte-order mark,
// the soft hyphen and the tag characters.
bool hidden_in_a_name(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x61c || c == 0x180e ||
         (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
         (c >= 0xe0000 && c <= 0xe007f);
}

// The longest prefix of `text` of at most `bytes` bytes that ends between two code points.
std::string_view cut_at(std::string_view text, std::size_t bytes) {
  // Past this line text[bytes] exists, so the loop can look at the first byte left out. While that
  // is a continuation byte the cut lies inside a character and moves back: 'a' 0xc3 0xa9 cut at 2
  // becomes just "a".
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

Verdict decide_navigation(const NavigationRequest& request) {
  return logged(judge_navigation(request), "navigation",
                std::string(cause_name(request.cause)) + " " + std::string(request.target_url));
}

bool shown_in_the_window(std::string_view url) {
  if (is_local_scheme_url(url)) return true;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  // Schemes ignore case, so "HTTPS:" must match the lower-case list.
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string_view shown : {"http", "https", "about", "data", "blob", "javascript"})
    if (scheme == shown) return true;
  return false;
}

Verdict decide_new_window(std::string_view target_url) {
  return logged(Verdict::refuse, "new-window", target_url);
}

Verdict decide_close(CloseRequester requester) {
  return requester == CloseRequester::user ? logged(Verdict::allow, "close", "user")
                                           : logged(Verdict::refuse, "close", "page");
}

Verdict decide_download(std::string_view source_url) {
  return logged(Verdict::ask_user, "download", source_url);
}

Verdict decide_question(bool question_open, std::string_view origin) {
  if (question_open) return logged(Verdict::refuse, "question", "busy");
  // Engines write an opaque origin, such as a sandboxed frame's, as "null"; it tells the user
  // nothing about who asks.
  if (origin.empty() || origin == "null") return logged(Verdict::refuse, "question", "unknown-origin");
  return logged(Verdict::ask_user, "question", origin);
}

std::string clean_download_name(std::string_view suggested) {
  // Both separators count, whatever the platform: the name comes from a server.
  const auto slash = suggested.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string cleaned;
  while (!name.empty()) {
    const auto point = next_code_point(name);
    if (!point) {  // not text: dropped, byte by byte
      name.remove_prefix(1);
      continue;
    }
    const auto [c, length] = *point;
    // Judged by what has been kept, not by the position in the input: in a name that starts with a
    // zero-width space and then ".bashrc", the first is dropped, the dot still counts as leading,
    // and "bashrc" remains.
    const bool leading = cleaned.empty() && (c == '.' || c == ' ');
    if (!leading && !hidden_in_a_name(c)) cleaned += name.substr(0, length);
    name.remove_prefix(length);
  }
  // Happens for "..", for a suggestion ending in a separator, and for one with no valid text.
  if (cleaned.empty()) return "descarcare";
  if (cleaned.size() <= max_download_name_bytes) return cleaned;
  // Too long for a file system's name: the stem gives way, the extension stays when it is short.
  const auto dot = cleaned.rfind('.');
  // The 32 bytes include the dot. A 300-byte ASCII stem with ".pdf" is cut to 251 bytes, 255 in
  // all; with no dot that near the end, the whole name is cut as a stem. Both views point into
  // cleaned, which must not change before the return.
  const std::string_view extension =
      dot != std::string::npos && cleaned.size() - dot <= 32 ? std::string_view(cleaned).substr(dot)
                                                             : std::string_view();
  const std::string_view stem = std::string_view(cleaned).substr(0, cleaned.size() - extension.size());
  return std::string(cut_at(stem, max_download_name_bytes - extension.size())) +
         std::string(extension);
}

Verdict decide_permission(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera:
    case PermissionKind::microphone:
    case PermissionKind::screen: return logged(Verdict::ask_user, "permission", "capture");
    // A kind added to the enum later is refused too until it gets a case above.
    default: return logged(Verdict::refuse, "permission", "other");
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

#pragma once
// The shell's private origin, from which it serves the embedded page.
#include <string>
#include <string_view>

namespace veltrisca::shell {

inline constexpr std::string_view local_scheme = "veltrisca";
inline constexpr std::string_view local_origin = "veltrisca://localhost";
// The pattern WebKit-style allow lists use for every page of the local origin.
inline constexpr std::string_view local_pages_pattern = "veltrisca://localhost/*";

// Any address of the local scheme, whatever host it names: all of them reach our handler.
inline bool is_local_scheme_url(std::string_view url) {
  return url.size() > local_scheme.size() && url.starts_with(local_scheme) &&
         url[local_scheme.size()] == ':';
}

// A page served by us: the local origin itself.
inline bool is_local_page_url(std::string_view url) {
  return url.starts_with(local_origin) &&
         (url.size() == local_origin.size() || url[local_origin.size()] == '/');
}

// The origin of a page's address as a question names it to the user: "scheme://host" with the
// port where it is not the scheme's default, scheme and host in lower case, without credentials
// (a page may put a trusted name there: "https://bank.example@evil.example"). A blob: address
// names the origin inside it. Empty when the address has no origin a user could recognise: no
// authority (about:, data:, mailto:), file: addresses, a host with characters no engine shows
// in a canonical address, or a port out of range. Both separators end the host, as browsers
// read "https://evil.example\@bank.example" (as evil.example).
std::string origin_of(std::string_view url);

}  // namespace veltrisca::shell

#pragma once
// The shell's private origin, from which it serves the embedded page.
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

}  // namespace veltrisca::shell

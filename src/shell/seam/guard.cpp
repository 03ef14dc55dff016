#include "shell/seam/guard.hpp"

#include <cstdio>

namespace veltrisca::shell {

void report_escaped_exception(const char* where, const std::exception* error) noexcept {
  std::fprintf(stderr, "[veltrisca] internal error in %s: %s\n", where,
               error ? error->what() : "unknown exception");
  std::fflush(stderr);
}

}  // namespace veltrisca::shell

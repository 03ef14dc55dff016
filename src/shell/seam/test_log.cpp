#include "shell/seam/test_log.hpp"

#ifdef VELTRISCA_AUTOMATION
#include <cstdio>
#include <cstdlib>
#include <string>
#endif

namespace veltrisca::shell {

#ifdef VELTRISCA_AUTOMATION
void test_log(std::string_view what, std::string_view detail) {
  static const bool enabled = std::getenv("VELTRISCA_TEST_LOG") != nullptr;
  if (!enabled) return;
  std::string line = "veltrisca-test: ";
  line += what;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  // One write, so lines from several threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
#else
void test_log(std::string_view, std::string_view) {}
#endif

}  // namespace veltrisca::shell

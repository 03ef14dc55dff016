#pragma once
// Test builds: what the shell decided about a page's request, one line on standard error
// ("veltrisca-test: <what> <detail>") when VELTRISCA_TEST_LOG is set, so that a test waits for
// the refusal itself instead of sleeping and then looking for something that did not happen.
// Other builds write nothing.
#include <string_view>

namespace veltrisca::shell {

void test_log(std::string_view what, std::string_view detail = {});

}  // namespace veltrisca::shell

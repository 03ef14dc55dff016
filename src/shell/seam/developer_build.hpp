#pragma once
// Test builds (VELTRISCA_AUTOMATION, defined by each target for itself): the page's developer
// tools and the browser's own keys are on, and WebDriver may drive the window.
namespace veltrisca::shell {

#ifdef VELTRISCA_AUTOMATION
constexpr bool developer_build = true;
#else
constexpr bool developer_build = false;
#endif

}  // namespace veltrisca::shell

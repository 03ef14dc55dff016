// The pages of the windows. The WebView2 controller is not attached yet: until it is, a window's
// page area is its whole client area and there is no page to run scripts in.
#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {

void WebView2Platform::evaluate(std::string_view label, const std::string&, Job done) {
  if (find(label) == nullptr) return;
  // Answered once, later, like an evaluation the page could not run.
  post(std::move(done));
}

void WebView2Platform::run_editing_command(std::string_view, EditingCommand) {}

WebViewBounds WebView2Platform::webview_bounds(std::string_view label) {
  RECT client{};
  ::GetClientRect(window(label).window, &client);
  return {{0, 0}, {client.right - client.left, client.bottom - client.top}};
}

void WebView2Platform::toggle_developer_tools(std::string_view) {}

}  // namespace veltrisca::shell::webview2

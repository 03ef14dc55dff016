#pragma once
// The seam between the portable shell and a platform backend (gtk/ today). Everything here
// runs on the UI thread unless it says otherwise.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace veltrisca::shell::detail {
struct AppState;
}

namespace veltrisca::shell::platform {

// Creates the windows and runs the event loop; returns only if that could not start.
std::expected<void, std::string> run_app(const std::shared_ptr<detail::AppState>& state);

// Appends event deliveries (a comma-separated run of JSON arrays) for one web view's page.
void deliver_events(detail::AppState& state, std::string_view webview_label,
                    std::string deliveries);

void evaluate_script(detail::AppState& state, std::string_view window_label,
                     const std::string& script);

}  // namespace veltrisca::shell::platform

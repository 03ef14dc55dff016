#pragma once
// The backend under the contract tests, set up by that backend's test main.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/seam/platform.hpp"

namespace veltrisca::shell::detail {
struct AppState;
}

namespace veltrisca::contract {

struct Harness {
  shell::Platform* platform = nullptr;  // running, with its window "main" shown
  std::function<void()> settle;         // lets the event loop handle what is pending, once
  std::filesystem::path png_16x16;      // an image file the tests decode
  bool web_views = true;                // false: the windows carry none (Win32 under Wine)
  std::weak_ptr<shell::detail::AppState> app;  // the shell the backend reports to
  // Through the portable shell (set_shell): a window opened as at start-up, and the window the
  // shell holds by that label (it lets go when the backend reports the window closed).
  std::function<shell::NativeWindow*(const shell::WindowConfig&)> open_window;
  std::function<shell::NativeWindow*(std::string_view label)> find_window;
};

void set_shell(Harness& harness, const std::shared_ptr<shell::detail::AppState>& state);

extern Harness harness;

}  // namespace veltrisca::contract

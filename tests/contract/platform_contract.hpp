#pragma once
// The backend under the contract tests, set up by that backend's test main.
#include <filesystem>
#include <functional>
#include <memory>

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
};

extern Harness harness;

}  // namespace veltrisca::contract

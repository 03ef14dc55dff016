#pragma once
// What the Windows contract main saw before the tests ran, for the backend's own tests.
#include <windows.h>

#include <memory>

#include "shell/seam/native.hpp"

namespace veltrisca::shell::webview2 {
class WebView2Platform;
}
namespace veltrisca::shell::detail {
struct AppState;
}

namespace veltrisca::contract {

struct WindowsStart {
  shell::webview2::WebView2Platform* backend = nullptr;
  UINT dpi = 0;  // of the window "main"
  shell::WindowGeometry geometry;
  shell::WindowStates states;
  DWORD ui_thread = 0;
  std::weak_ptr<shell::detail::AppState> app;
};

extern WindowsStart windows_start;

}  // namespace veltrisca::contract

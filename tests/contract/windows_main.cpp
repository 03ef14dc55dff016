// The contract tests on the WebView2 backend's Win32 half, under Wine (which has no WebView2
// runtime, so the windows carry no web view): the launcher's own configuration with its window
// "main", and the tests run from inside the backend's message loop once the window is up.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "config/build_context.hpp"
#include "contract/platform_contract.hpp"
#include "contract/windows_start.hpp"
#include "shell/app_state.hpp"
#include "shell/webview2/backend.hpp"

namespace veltrisca::contract {
WindowsStart windows_start;
}

namespace {

// This process's top-level windows, the backend's hidden one among them.
int top_level_windows() {
  int count = 0;
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId()) ++*reinterpret_cast<int*>(data);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// `--loader=<WebView2Loader.dll>`: the backend as the launcher runs it, with that loader. Under
// Wine, which has no runtime, it must stop before any window, saying why on standard error.
int run_with_loader(std::string_view dll) {
  using namespace veltrisca;
  auto context = build_app_context();
  if (!context) return std::fprintf(stderr, "%s\n", context.error().c_str()), 1;
  auto backend = std::make_unique<shell::webview2::WebView2Platform>(
      shell::webview2::Loader::open(std::filesystem::path(std::string(dll))));
  auto state = std::make_shared<shell::detail::AppState>(std::move(*context), std::move(backend));
  const auto ran = state->platform->run(state);
  std::fprintf(stderr, "top-level windows: %d, the backend did not run: %s\n", top_level_windows(),
               ran ? "" : ran.error().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltrisca;
  constexpr std::string_view loader_option = "--loader=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(loader_option))
    return run_with_loader(std::string_view(argv[1]).substr(loader_option.size()));
  testing::InitGoogleTest(&argc, argv);
  // As veltrisca.exe does before any window: the sizes below are checked in physical pixels.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto context = build_app_context();
  if (!context) return std::fprintf(stderr, "%s\n", context.error().c_str()), 1;
  auto backend =
      std::make_unique<shell::webview2::WebView2Platform>(shell::webview2::WindowsOnly{});
  auto* windows = backend.get();
  auto state = std::make_shared<shell::detail::AppState>(std::move(*context), std::move(backend));
  const auto settle = [] {
    // Waits a little for something to arrive, then handles one message, as the loop would.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  };
  contract::harness = {windows, settle, VELTRISCA_CONTRACT_PNG, false, state};
  contract::windows_start.backend = windows;
  contract::windows_start.app = state;
  state->platform->post([windows] {
    // What the window was made with, before any test changes it.
    if (auto* main = windows->find("main")) {
      contract::windows_start.dpi = ::GetDpiForWindow(main->window);
      contract::windows_start.geometry = windows->window_geometry("main");
      contract::windows_start.states = windows->window_states("main");
    }
    contract::windows_start.ui_thread = ::GetCurrentThreadId();
    const int failed = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(failed);
  });
  const auto ran = state->platform->run(state);
  std::fprintf(stderr, "the backend did not run: %s\n", ran ? "" : ran.error().c_str());
  return 1;
}

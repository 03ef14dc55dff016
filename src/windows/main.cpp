// The process entry on Windows. Before anything is loaded: DLLs come from System32 alone and
// load failures show no dialog, and the WebView2 overrides of the environment are withheld. Before any window exists: per-monitor DPI awareness, then the
// WebView2 loader and runtime, so that a machine without them gets the fatal start-up report
// and no window flashes; then the launcher on the WebView2 backend.
#include <windows.h>

#include "config/build_context.hpp"
#include "lib/startup.hpp"
#include "shell/system/path_service.hpp"
#include "shell/seam/platform.hpp"
#include "shell/webview2/loader.hpp"
#include "windows/webview2_overrides.hpp"

namespace {

// The executable imports only known DLLs, which always come from System32. Everything loaded
// later by name (ours, COM's, the runtime's) is looked for in System32 only: a DLL planted beside
// the executable or in the current folder is never picked up. The loader is opened by its full
// path, and its own imports then come from System32 too.
void restrict_dll_search() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A damaged DLL (or a missing drive) fails the call that loads it, with no system dialog; the
  // failure is ours to report.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// Looked up rather than imported: an import missing from an older user32 would stop the
// executable with the system loader's dialog before our code runs.
void set_per_monitor_dpi_awareness() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Loaded already (shell32 and ole32 import it); this only takes a reference, from System32.
  const HMODULE user32 = ::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) return;
  const auto set = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace veltrisca;
  restrict_dll_search();
  // Before the loader reads them; its version query reads them too.
  shell::withhold_webview2_overrides();
  set_per_monitor_dpi_awareness();
  const auto folder = shell::resource_dir();
  if (!folder) fail_to_start("cannot find the folder of the executable");
  const auto loader = shell::webview2::Loader::open(*folder / shell::webview2::loader_file_name);
  if (!loader) fail_to_start(loader.error());
  if (const auto runtime = loader->runtime_version(); !runtime) fail_to_start(runtime.error());
  start(build_app_context, shell::make_platform);
}

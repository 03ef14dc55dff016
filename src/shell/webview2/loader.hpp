#pragma once
// WebView2Loader.dll, shipped beside the executable and loaded at run time rather than linked:
// a missing DLL is then an error we report, not the system's loader dialog.
// No GTK twin: WebKitGTK is linked like any library.
#include <windows.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Named here only through pointers: WebView2.h stays with the sources that call the runtime.
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace veltrisca::shell::webview2 {

// The loader's file name, beside the executable.
inline constexpr wchar_t loader_file_name[] = L"WebView2Loader.dll";

// The fatal start-up text for a runtime that failed `call` (plain ASCII, no system message, so it
// reads the same in every system language); a missing runtime is named as such.
std::string runtime_failure(HRESULT result, std::string_view call);

class Loader {
 public:
  // Loads the DLL at `path` and finds its entry points. Fails with a description naming the
  // loader.
  static std::expected<Loader, std::string> open(const std::filesystem::path& path);

  // The version of the WebView2 runtime this loader would start, or a description naming the
  // missing runtime. Creates no window.
  std::expected<std::string, std::string> runtime_version() const;

  // Starts creating the web view environment with its user data in `user_data`; the handler
  // gets the environment, or the failure, later on this thread's message loop. A failure
  // returned here means the handler is never called.
  std::expected<void, std::string> create_environment(
      const std::filesystem::path& user_data, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  struct FreeModule {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
  };
  using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

  Loader(std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> module,
         VersionFunction version)
      : module_(std::move(module)), version_(version) {}

  std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> module_;
  VersionFunction version_;
};

}  // namespace veltrisca::shell::webview2

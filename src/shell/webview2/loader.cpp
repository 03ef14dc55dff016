// Opening the loader and its exports (loader.hpp); no GTK twin, as there.
#include "shell/webview2/loader.hpp"

#include <WebView2.h>

#include <cstdio>
#include <type_traits>

#include "shell/system/native_text.hpp"
#include "shell/webview2/handles.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// Our pointer type must be the SDK's declaration of the export, or the call is undefined.
static_assert(std::is_same_v<HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*),
                             decltype(&::GetAvailableCoreWebView2BrowserVersionString)>);

// Plain ASCII, so the report reads the same on every system language: no system message.
std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::string runtime_failure(HRESULT result, std::string_view call) {
  const std::string where = std::string(call) + ": " + hex(result) + ")";
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return "the Microsoft Edge WebView2 runtime is not installed (install the WebView2 runtime; " +
           where;
  return "the WebView2 runtime cannot start (" + where;
}

std::expected<Loader, std::string> Loader::open(const std::filesystem::path& path) {
  // A full path: the DLL search order (current folder, PATH) is never consulted.
  HMODULE module = ::LoadLibraryW(path.c_str());
  if (module == nullptr) {
    return std::unexpected("cannot load the WebView2 loader (WebView2Loader.dll beside the "
                           "executable): os error " +
                           std::to_string(::GetLastError()));
  }
  std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> owned(module);
  const auto version = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (version == nullptr) {
    return std::unexpected(
        "the WebView2 loader (WebView2Loader.dll beside the executable) lacks "
        "GetAvailableCoreWebView2BrowserVersionString");
  }
  // Both exports are looked for now, before anything is created: a loader that could report a
  // runtime but not start it fails here, with no window (not even COM's) made.
  if (::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions") == nullptr) {
    return std::unexpected(
        "the WebView2 loader (WebView2Loader.dll beside the executable) lacks "
        "CreateCoreWebView2EnvironmentWithOptions");
  }
  return Loader(std::move(owned), version);
}

std::expected<std::string, std::string> Loader::runtime_version() const {
  wchar_t* raw = nullptr;
  const HRESULT result = version_(nullptr, &raw);
  const TaskMemory<wchar_t> version(raw);
  // Older loaders answer S_OK with no version when nothing is installed.
  if (FAILED(result) || version == nullptr) {
    return std::unexpected(
        "the Microsoft Edge WebView2 runtime is not installed (install the WebView2 runtime; "
        "GetAvailableCoreWebView2BrowserVersionString: " +
        hex(result) + ")");
  }
  return native_to_utf8_lossy(version.get());
}

std::expected<void, std::string> Loader::create_environment(
    const std::filesystem::path& user_data, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  using Create = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
  const auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(
      ::GetProcAddress(module_.get(), "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) {
    return std::unexpected(
        "the WebView2 loader (WebView2Loader.dll beside the executable) lacks "
        "CreateCoreWebView2EnvironmentWithOptions");
  }
  const HRESULT result = create(nullptr, user_data.c_str(), options, handler);
  if (FAILED(result))
    return std::unexpected(runtime_failure(result, "CreateCoreWebView2EnvironmentWithOptions"));
  return {};
}

}  // namespace veltrisca::shell::webview2

// A stand-in for WebView2Loader.dll that reports an installed runtime, so that the executable's
// path past the runtime check runs under Wine, where no runtime can be installed.
#include <windows.h>
#include <objbase.h>

#include <cstring>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  static constexpr wchar_t text[] = L"120.0.2210.91";
  *version = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof text));
  if (*version == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*version, text, sizeof text);
  return S_OK;
}

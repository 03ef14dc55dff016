// A stand-in for WebView2Loader.dll that reports an installed runtime, so that the executable's
// path past the runtime check runs under Wine, where no runtime can be installed. Built a second
// time with VELTRISCA_EXPORT_NAME set to another name: a DLL without the export.
#include <windows.h>
#include <objbase.h>

#include <cstring>

#ifndef VELTRISCA_EXPORT_NAME
#define VELTRISCA_EXPORT_NAME GetAvailableCoreWebView2BrowserVersionString
#endif

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE VELTRISCA_EXPORT_NAME(PCWSTR,
                                                                              LPWSTR* version) {
  static constexpr wchar_t text[] = L"120.0.2210.91";
  *version = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof text));
  if (*version == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*version, text, sizeof text);
  return S_OK;
}

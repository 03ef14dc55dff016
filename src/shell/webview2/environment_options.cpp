// Hand-written COM objects: the SDK's helper classes need WRL's implements.h, which mingw-w64
// lacks. The runtime reads them once, while the environment is created.
#include "shell/webview2/environment_options.hpp"

#include <atomic>
#include <string>

#include "shell/pages/origin.hpp"
#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// Reference counting and QueryInterface for an object answering for `Interfaces`.
template <typename Self, typename First, typename... Rest>
struct Counted : First, Rest... {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<Self*>(this)->find(iid);
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }
  std::atomic<ULONG> references{1};
};

class SchemeRegistration final
    : public Counted<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
 public:
  void* find(REFIID iid) {
    if (::IsEqualIID(iid, IID_IUnknown) ||
        ::IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration))
      return static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* out) override {
    return give(wide(local_scheme), out);
  }
  // Secure like https: its pages get the APIs secure contexts have.
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* out) override {
    return out ? (*out = TRUE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // Only our own origin may fetch from it (its module scripts carry an Origin header).
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    if (const HRESULT given = give(wide(local_origin), *origins); FAILED(given)) {
      // A failed call hands nothing over: the list is ours to free.
      ::CoTaskMemFree(*origins);
      *origins = nullptr;
      return given;
    }
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  // "veltrisca://localhost/...": the host makes it an origin like any other.
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* out) override {
    return out ? (*out = TRUE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }
};

class EnvironmentOptions final : public Counted<EnvironmentOptions, ICoreWebView2EnvironmentOptions,
                                                ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions()
      : scheme_(Com<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration)) {}

  void* find(REFIID iid) {
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions))
      return static_cast<ICoreWebView2EnvironmentOptions*>(this);
    if (::IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4))
      return static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    return nullptr;
  }
  // No extra browser arguments of ours; the loader still adds those of the environment
  // variables and policies the user or an administrator set.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) override {
    return give(L"", out);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) override { return give(L"", out); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) override {
    return give(minimum_runtime, out);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* out) override {
    return out ? (*out = FALSE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (*registrations == nullptr) return E_OUTOFMEMORY;
    scheme_->AddRef();  // the caller's reference
    (*registrations)[0] = scheme_.get();
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  Com<ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

Com<ICoreWebView2EnvironmentOptions> make_environment_options() {
  return Com<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions);
}

}  // namespace veltrisca::shell::webview2

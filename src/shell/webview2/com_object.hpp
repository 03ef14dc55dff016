#pragma once
// The runtime's completion and event handlers as COM objects around a C++ function. Each is
// counted like any COM object and deletes itself with its last reference; an exception that
// escapes the function is reported and becomes E_FAIL, never reaching the runtime.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "shell/seam/guard.hpp"
#include "shell/webview2/handles.hpp"

namespace veltrisca::shell::webview2 {

namespace callback_parts {
template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Body = std::function<HRESULT(Args...)>;

  class Callback final : public Interface {
   public:
    Callback(const char* where, Body body) : where_(where), body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (out == nullptr) return E_POINTER;
      *out = nullptr;
      if (!::IsEqualIID(iid, IID_IUnknown) && !::IsEqualIID(iid, *iid_)) return E_NOINTERFACE;
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = --references_;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      return guarded(where_, HRESULT{E_FAIL}, [&] { return body_(args...); });
    }
    const IID* iid_ = nullptr;

   private:
    std::atomic<ULONG> references_{1};
    const char* where_;
    Body body_;
  };
};
}  // namespace callback_parts

// A handler of `Interface` (one Invoke method) whose IID is `iid`, running `body`.
template <typename Interface>
Com<Interface> callback(
    const IID& iid, const char* where,
    typename callback_parts::InvokeOf<decltype(&Interface::Invoke)>::Body body) {
  auto* made = new typename callback_parts::InvokeOf<decltype(&Interface::Invoke)>::Callback(
      where, std::move(body));
  made->iid_ = &iid;
  return Com<Interface>::adopt(made);
}

}  // namespace veltrisca::shell::webview2

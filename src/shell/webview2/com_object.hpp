#pragma once
// The COM objects of ours the runtime is handed: completion and event handlers around a C++
// function, and the environment's options. Each is counted like any COM object and deletes
// itself with its last reference. GTK's twin needs none: its signals take plain functions.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "shell/seam/guard.hpp"
#include "shell/webview2/handles.hpp"

namespace veltrisca::shell::webview2 {

// Reference counting and QueryInterface, once, for an object of ours answering for
// `Interfaces`: `Self::find(iid)` names the interface pointer an IID asks for, or null.
template <typename Self, typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<Self*>(this)->find(iid);
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Made with the one reference the owner returned holds.
template <typename Interface, typename Object, typename... Args>
Com<Interface> make_com_object(Args&&... args) {
  return Com<Interface>::adopt(static_cast<Interface*>(new Object(std::forward<Args>(args)...)));
}

namespace callback_parts {
template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Body = std::function<HRESULT(Args...)>;

  // An exception that escapes the body is reported and becomes E_FAIL, never reaching the
  // runtime.
  class Callback final : public ComObject<Callback, Interface> {
   public:
    Callback(const IID& iid, const char* where, Body body)
        : iid_(iid), where_(where), body_(std::move(body)) {}
    void* find(REFIID iid) {
      if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, iid_))
        return static_cast<Interface*>(this);
      return nullptr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      return guarded(where_, HRESULT{E_FAIL}, [&] { return body_(args...); });
    }

   private:
    const IID& iid_;
    const char* where_;
    Body body_;
  };
};
}  // namespace callback_parts

template <typename Interface>
using CallbackBody = typename callback_parts::InvokeOf<decltype(&Interface::Invoke)>::Body;

// A handler of `Interface` (one Invoke method) whose IID is `iid`, running `body`.
template <typename Interface>
Com<Interface> callback(const IID& iid, const char* where, CallbackBody<Interface> body) {
  using Made = typename callback_parts::InvokeOf<decltype(&Interface::Invoke)>::Callback;
  return make_com_object<Interface, Made>(iid, where, std::move(body));
}

}  // namespace veltrisca::shell::webview2

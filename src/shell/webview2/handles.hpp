#pragma once
// Owners of what Win32 and COM hand out: each handle or interface pointer is released exactly
// once, by the object that holds it.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace veltrisca::shell::webview2 {

// A counted COM interface: one reference held, released when the owner goes.
template <typename Interface>
class Com {
 public:
  Com() = default;
  Com(std::nullptr_t) {}
  Com(const Com& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  Com(Com&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Com() {
    if (raw_) raw_->Release();
  }

  // Takes over a reference the caller already holds.
  static Com adopt(Interface* raw) {
    Com owner;
    owner.raw_ = raw;
    return owner;
  }
  // Takes a reference of its own.
  static Com retain(Interface* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }

  Interface* get() const { return raw_; }
  Interface* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For the out-parameters of COM calls: drops what was held first.
  Interface** put() {
    *this = nullptr;
    return &raw_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // Another interface of the same object, or null.
  template <typename Other>
  Com<Other> query(const IID& iid) const {
    Com<Other> other;
    if (raw_) raw_->QueryInterface(iid, other.put_void());
    return other;
  }

 private:
  Interface* raw_ = nullptr;
};

// Handles freed by one function each.
template <auto Free>
struct FreeWith {
  template <typename Handle>
  void operator()(Handle handle) const {
    Free(handle);
  }
};

template <typename Handle, auto Free>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, FreeWith<Free>>;

using OwnedMenu = Owned<HMENU, &::DestroyMenu>;
using OwnedIcon = Owned<HICON, &::DestroyIcon>;
using OwnedBitmap = Owned<HBITMAP, &::DeleteObject>;
using OwnedAccelerators = Owned<HACCEL, &::DestroyAcceleratorTable>;
using OwnedWindow = Owned<HWND, &::DestroyWindow>;
using OwnedKey = Owned<HKEY, &::RegCloseKey>;

// Memory COM hands over (known folder paths, item id lists).
struct FreeTaskMemory {
  void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};
template <typename T>
using TaskMemory = std::unique_ptr<T, FreeTaskMemory>;

// This thread's COM apartment, single-threaded as the web view requires, left when it goes.
class Apartment {
 public:
  Apartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace veltrisca::shell::webview2

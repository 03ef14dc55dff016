/*
 * Ties GLib reference counts and allocations to C++ scope, so an early return or an exception
 * still releases them. GObjectPtr is move-only and holds one reference, while the unique_ptr
 * aliases pair the other kinds of allocation with their own release functions.
 */
#pragma once
// RAII owners for GLib-allocated objects.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace veltrisca::shell::gtk {

// Owns one reference of a GObject.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }       // takes a reference
  static GObjectPtr retain(T* object) {                                  // adds a reference
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    // The source is emptied as its pointer is passed on, so one reference changes hands: an object
    // with a count of 1 still has 1 afterwards.
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Takes over the caller's reference without adding one. g_object_unref does not accept null,
  // hence the check.
  void reset(T* object = nullptr) {
    if (object_) g_object_unref(object_);
    object_ = object;
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace veltrisca::shell::gtk

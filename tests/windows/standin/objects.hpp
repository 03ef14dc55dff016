#pragma once
// What every COM object of the stand-in shares: counting, QueryInterface over one interface
// chain (an older runtime answers only the start of it), event handler lists, deferrals.
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "standin_log.hpp"
#include "standin_stubs.hpp"

namespace standin {

// An owned reference.
template <typename T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* raw) {
    Ref made;
    made.raw_ = raw;
    return made;
  }
  static Ref retain(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }
  Ref(const Ref& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  Ref(Ref&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Ref() {
    if (raw_) raw_->Release();
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

// The interfaces the test said this runtime lacks (config "lacks": names): a runtime too old for
// one has none of the later versions of its chain either.
bool lacks(const std::string& name);

// Counting and QueryInterface for an object whose interfaces are `chain`, oldest first, each
// deriving from the one before (the most derived is `Top`). Every QueryInterface is logged.
// The stand-in's own, not the launcher's ComObject: a counting fault shared by both sides would
// pass unseen.
template <typename Top>
class Object : public Stub<Top> {
 public:
  explicit Object(std::initializer_list<const IID*> chain) : chain_(chain) {}
  virtual ~Object() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    bool found = ::IsEqualIID(iid, IID_IUnknown);
    for (const IID* known : chain_) {
      if (lacks(iid_name(*known))) break;
      if (::IsEqualIID(iid, *known)) found = true;
    }
    if (!::IsEqualIID(iid, IID_IUnknown))
      log({{"call", iid_name(*chain_.front()) + "::QueryInterface"},
           {"iid", iid_name(iid)},
           {"answered", found}});
    if (!found) return E_NOINTERFACE;
    *out = static_cast<Top*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<const IID*> chain_;
  std::atomic<ULONG> references_{1};
};

// Made with a reference of its own, which the caller owns.
template <typename T, typename... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// The handlers of one event of web view `view`, in the order they were added. Every addition and
// removal is logged with its token, so a test can match each handler with its removal. Once the
// web view is closed (by Close, or with its browser process) its handlers are released and a
// removal fails with ERROR_INVALID_STATE (icorewebview2controller "Close": "all methods fail and
// event handlers stop running"; WebView2Feedback#338 shows that code for a removal then).
template <typename Handler>
class Event {
 public:
  HRESULT add(const char* method, int view, Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) {
      log({{"call", method}, {"view", view}, {"token", nullptr}});
      return E_POINTER;
    }
    handlers_.push_back({next_, Ref<Handler>::retain(handler)});
    token->value = next_++;
    log({{"call", method}, {"view", view}, {"token", token->value}});
    return S_OK;
  }
  HRESULT remove(const char* method, int view, bool closed, EventRegistrationToken token) {
    const bool known = std::erase_if(handlers_, [&](const auto& entry) {
                         return entry.first == token.value;
                       }) > 0;
    const HRESULT result = closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    log({{"call", method}, {"view", view}, {"token", token.value}, {"known", known},
         {"result", hex(result)}});
    return result;
  }
  template <typename... Args>
  void raise(Args... args) {
    const auto now = handlers_;  // a handler may add or remove others
    for (const auto& entry : now) entry.second->Invoke(args...);
  }
  bool empty() const { return handlers_.empty(); }
  void clear() { handlers_.clear(); }

 private:
  std::vector<std::pair<long long, Ref<Handler>>> handlers_;
  long long next_ = 1;
};

// A deferral: the event's outcome is read when it is completed (once), else when the handler
// returns without having taken one.
class Deferral final : public Object<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done)
      : Object({&IID_ICoreWebView2Deferral}), done_(std::move(done)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    log({{"call", "ICoreWebView2Deferral::Complete"}, {"again", !done_}});
    if (!done_) return E_UNEXPECTED;
    std::exchange(done_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

// Runs `outcome` once the event is decided: at once when the handler took no deferral, else when
// the deferral is completed.
class Decision {
 public:
  explicit Decision(std::function<void()> outcome)
      : outcome_(std::make_shared<std::function<void()>>(std::move(outcome))) {}
  HRESULT take(ICoreWebView2Deferral** out) {
    if (out == nullptr) return E_POINTER;
    deferred_ = true;
    auto outcome = outcome_;
    *out = new Deferral([outcome] { (*outcome)(); });
    return S_OK;
  }
  // After the handlers ran.
  void handlers_done() {
    if (!deferred_) (*outcome_)();
  }

 private:
  std::shared_ptr<std::function<void()>> outcome_;
  bool deferred_ = false;
};

}  // namespace standin

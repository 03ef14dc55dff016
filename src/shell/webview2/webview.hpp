#pragma once
// A window's web view as the runtime made it: its controller, its view and the handlers
// registered on them, each removed before the web view closes. No GTK twin header: a GTK web
// view is a widget its window holds, and its signals go with it.
#include <windows.h>

#include <WebView2.h>

#include <map>
#include <utility>
#include <vector>

#include "shell/webview2/com_object.hpp"
#include "shell/webview2/handles.hpp"

namespace veltrisca::shell::webview2 {

namespace subscription_parts {
template <typename Method>
struct AddOf;
template <typename Source, typename Handler>
struct AddOf<HRESULT (STDMETHODCALLTYPE Source::*)(Handler*, EventRegistrationToken*)> {
  using SourceType = Source;
  using HandlerType = Handler;
};
}  // namespace subscription_parts

// One handler registered with the runtime, and the token that removes it: removed when this
// goes (or is reset), so no handler is left registered by accident.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept
      : source_(std::move(other.source_)), token_(other.token_), remove_(other.remove_) {
    other.remove_ = nullptr;
  }
  Subscription& operator=(Subscription other) noexcept {
    std::swap(source_, other.source_);
    std::swap(token_, other.token_);
    std::swap(remove_, other.remove_);
    return *this;
  }
  ~Subscription() { reset(); }

  // `handler` added by `Add` to `source`, removed by `Remove`; empty when the runtime refused it.
  template <auto Add, auto Remove, typename Source, typename Handler>
  static Subscription add(Source& source, const Com<Handler>& handler) {
    using Added = typename subscription_parts::AddOf<decltype(Add)>::SourceType;
    Added& to = source;
    Subscription made;
    if (!handler || FAILED((to.*Add)(handler.get(), &made.token_))) return made;
    made.source_ = Com<IUnknown>::retain(&to);
    made.remove_ = [](IUnknown* from, EventRegistrationToken token) {
      (static_cast<Added*>(from)->*Remove)(token);
    };
    return made;
  }

  // Removes the handler now; nothing when it was removed already or never added.
  void reset() {
    if (remove_ != nullptr && source_) std::exchange(remove_, nullptr)(source_.get(), token_);
    source_ = nullptr;
  }
  explicit operator bool() const { return remove_ != nullptr; }

 private:
  Com<IUnknown> source_;  // the interface the handler was added to, as that interface
  EventRegistrationToken token_{};
  void (*remove_)(IUnknown*, EventRegistrationToken) = nullptr;
};

// A handler of the event `Add` raises, running `body`, added to `source` and kept by the result.
template <auto Add, auto Remove, typename Source>
Subscription subscribe(
    Source& source, const IID& iid, const char* where,
    CallbackBody<typename subscription_parts::AddOf<decltype(Add)>::HandlerType> body) {
  using Handler = typename subscription_parts::AddOf<decltype(Add)>::HandlerType;
  return Subscription::add<Add, Remove>(source, callback<Handler>(iid, where, std::move(body)));
}

// The web view of one window. Closed when it goes: its handlers removed first (the runtime
// refuses removals once it is closed), then the controller closed.
class WebView {
 public:
  WebView(Com<ICoreWebView2Controller> controller, Com<ICoreWebView2> view)
      : controller_(std::move(controller)), view_(std::move(view)) {}
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  ~WebView() {
    downloads_.clear();
    subscriptions_.clear();
    if (controller_) controller_->Close();
  }

  ICoreWebView2Controller& controller() const { return *controller_.get(); }
  ICoreWebView2* view() const { return view_.get(); }  // null only in tests of the controller
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
  // A download's handler, kept until the download ends (`forget_download`) or this closes.
  void keep_download(ICoreWebView2DownloadOperation* download, Subscription subscription) {
    downloads_.insert_or_assign(download, std::move(subscription));
  }
  void forget_download(ICoreWebView2DownloadOperation* download) { downloads_.erase(download); }

  // Our page's load let through by the guard and not committed yet: its document request is
  // the one request of our scheme answered while no page of ours is shown.
  bool our_page_loading() const { return our_page_loading_; }
  void set_our_page_loading(bool loading) { our_page_loading_ = loading; }

 private:
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
  std::vector<Subscription> subscriptions_;
  bool our_page_loading_ = false;
  // Keyed by the operation each subscription holds, so a key is never reused while kept.
  std::map<ICoreWebView2DownloadOperation*, Subscription> downloads_;
};

}  // namespace veltrisca::shell::webview2

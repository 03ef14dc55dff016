// The web view's behaviour as the WebView2 Win32 reference describes it (SDK 1.0.2903.40); each
// assumption names its page under learn.microsoft.com/microsoft-edge/webview2/.
#include "webview.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>

namespace standin {
namespace {

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring scheme_of(const std::wstring& uri) {
  const auto colon = uri.find(L':');
  return colon == std::wstring::npos ? std::wstring() : lower(uri.substr(0, colon));
}

// The filter's wildcard: '*' matches any run of characters (AddWebResourceRequestedFilter).
bool matches(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (matches(pattern.substr(1), text.substr(skip))) return true;
    return false;
  }
  return !text.empty() && std::towlower(pattern.front()) == std::towlower(text.front()) &&
         matches(pattern.substr(1), text.substr(1));
}

std::string read_all(IStream* stream) {
  std::string body;
  if (stream == nullptr) return body;
  char buffer[65536];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return body;
}

Json rect_json(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

std::vector<Ref<Controller>>& controllers() {
  static auto* made = new std::vector<Ref<Controller>>;
  return *made;
}

std::wstring runtime_version() {
  return wide(config().value("version", std::string("130.0.2849.80")));
}

bool lacks(const std::string& name) {
  const auto found = config().find("lacks");
  if (found == config().end() || !found->is_array()) return false;
  return std::find(found->begin(), found->end(), name) != found->end();
}

Settings::Settings()
    : Object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
              &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5}) {}

WebView::WebView(Ref<Environment> env, int n)
    : Object({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
              &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
              &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11,
              &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14,
              &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
              &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
              &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23,
              &IID_ICoreWebView2_24, &IID_ICoreWebView2_25, &IID_ICoreWebView2_26,
              &IID_ICoreWebView2_27}),
      number(n),
      environment(std::move(env)) {}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  log({{"call", "ICoreWebView2::get_Settings"}, {"view", number}});
  if (out == nullptr) return E_POINTER;
  settings_->AddRef();
  *out = settings_.get();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* out) { return give(source, out); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  log({{"call", "ICoreWebView2::Navigate"}, {"view", number}, {"uri", narrow(uri ? uri : L"")}});
  if (uri == nullptr) return E_INVALIDARG;
  // Navigate: "the navigation begins asynchronously"; a program's own navigation is not user
  // initiated (reference: icorewebview2navigationstartingeventargs, IsUserInitiated).
  navigate(uri, false, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, false);
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  log({{"call", "ICoreWebView2::NavigateToString"}, {"view", number},
       {"html", narrow(html ? html : L"")}});
  if (html == nullptr) return E_INVALIDARG;
  // The document of a string has the address about:blank (WebView2Feedback #2069, #530).
  navigate(L"about:blank", false, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, false);
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  log({{"call", "ICoreWebView2::AddWebResourceRequestedFilter"}, {"view", number},
       {"uri", narrow(uri ? uri : L"")}, {"context", static_cast<int>(context)}});
  if (uri == nullptr) return E_INVALIDARG;
  filters_.emplace_back(uri, context);
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  const long long call = log({{"call", "ICoreWebView2::AddScriptToExecuteOnDocumentCreated"},
                              {"view", number}, {"script", narrow(script ? script : L"")}});
  if (script == nullptr) return E_INVALIDARG;
  // The script's id comes in the completion, later ("the script is added asynchronously").
  auto handler = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(done);
  post([handler, call] {
    const std::wstring id = std::to_wstring(call);
    log({{"completed", "AddScriptToExecuteOnDocumentCreated"}, {"call_n", call}});
    if (handler) handler->Invoke(S_OK, id.c_str());
  });
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  Json entry = {{"call", "ICoreWebView2::ExecuteScript"}, {"view", number},
                {"document", narrow(source)}};
  const std::wstring_view text = script ? script : L"";
  if (quiet_scripts()) entry.update(script_summary(text));
  else entry["script"] = narrow(text);
  const long long call = log(std::move(entry));
  if (script == nullptr) return E_INVALIDARG;
  auto handler = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::retain(done);
  if (config().value("hold_scripts", false)) {
    held_scripts_.emplace_back(handler, call);
    return S_OK;
  }
  post([handler, call] {
    log({{"completed", "ExecuteScript"}, {"call_n", call}});
    // A script whose value is undefined gives the JSON "null" (ExecuteScript).
    if (handler) handler->Invoke(S_OK, L"null");
  });
  return S_OK;
}

void WebView::release_scripts() {
  auto held = std::exchange(held_scripts_, {});
  for (auto& [handler, call] : held) {
    post([handler, call] {
      log({{"completed", "ExecuteScript"}, {"call_n", call}});
      if (handler) handler->Invoke(S_OK, L"null");
    });
  }
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  // Delivered to the document shown when it arrives (PostWebMessageAsJson: "if the page
  // navigates before the message is delivered, it is dropped").
  log({{"call", "ICoreWebView2::PostWebMessageAsString"}, {"view", number},
       {"document", narrow(source)}, {"text", narrow(text ? text : L"")}});
  return text ? S_OK : E_INVALIDARG;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  log({{"call", "ICoreWebView2::PostWebMessageAsJson"}, {"view", number},
       {"document", narrow(source)}, {"json", narrow(json ? json : L"")}});
  return json ? S_OK : E_INVALIDARG;
}

HRESULT WebView::OpenDevToolsWindow() {
  log({{"call", "ICoreWebView2::OpenDevToolsWindow"}, {"view", number}});
  return S_OK;
}

bool WebView::shown_by_browser(const std::wstring& uri) const {
  const std::wstring scheme = scheme_of(uri);
  for (const wchar_t* shown : {L"http", L"https", L"about", L"data", L"blob", L"javascript",
                               L"file"})
    if (scheme == shown) return true;
  // Custom schemes registered with the environment load in the page.
  return scheme == L"veltrisca";
}

void WebView::launch_external(const std::wstring& uri) {
  // LaunchingExternalUriScheme: raised for a navigation to a scheme registered with the
  // system, after NavigationStarting let it go; not cancelled, the runtime asks the user and
  // starts the program (icorewebview2_18).
  auto args = make<ExternalSchemeArgs>(uri, source);
  if (!lacks("ICoreWebView2_18")) LaunchingExternalUriScheme_.raise(this, args.get());
  log({{"event", "LaunchingExternalUriScheme"}, {"view", number}, {"uri", narrow(uri)},
       {"cancel", args->cancel != FALSE}, {"launched", args->cancel == FALSE}});
}

void WebView::navigate(std::wstring uri, bool user, COREWEBVIEW2_NAVIGATION_KIND kind, bool hold) {
  const UINT64 id = next_navigation_++;
  Ref<WebView> self = Ref<WebView>::retain(this);
  // Navigation events (concepts/navigation-events): NavigationStarting, then the request,
  // SourceChanged, ContentLoading, HistoryChanged, DOMContentLoaded, NavigationCompleted; each
  // raised from the message loop.
  post([self, uri, user, kind, hold, id] {
    if (self->closed) return;
    auto args = make<NavigationArgs>();
    args->uri = uri;
    args->user = user;
    args->id = id;
    args->kind = kind;
    self->NavigationStarting_.raise(self.get(), args.get());
    log({{"event", "NavigationStarting"}, {"view", self->number}, {"uri", narrow(uri)},
         {"user", user}, {"cancel", args->cancel != FALSE}});
    if (args->cancel) {
      log({{"event", "NavigationCompleted"}, {"view", self->number}, {"success", false},
           {"uri", narrow(uri)}});
      return;
    }
    if (!self->shown_by_browser(uri)) {
      self->launch_external(uri);
      return;
    }
    // "Setting changes made after NavigationStarting event will not apply until the next top
    // level navigation" (icorewebview2settings): the document takes the settings as they are now.
    const BOOL messages = self->settings_->IsWebMessageEnabled_;
    post([self, uri, id, hold, messages] {
      if (self->closed) return;
      // The document itself is a request the filters see (WebResourceRequested, context
      // DOCUMENT); unanswered for our own scheme, nothing can be shown.
      if (self->scheme_matches_filter(uri)) {
        const auto response = self->serve(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        if (!response && scheme_of(uri) == L"veltrisca") {
          log({{"event", "NavigationCompleted"}, {"view", self->number}, {"success", false},
               {"uri", narrow(uri)}});
          return;
        }
      }
      if (hold) {
        self->held_commit_ = [self, uri, id, messages] { self->commit(uri, id, messages); };
        log({{"event", "held before commit"}, {"view", self->number}, {"uri", narrow(uri)}});
        return;
      }
      post([self, uri, id, messages] { self->commit(uri, id, messages); });
    });
  });
}

void WebView::commit_held() {
  if (auto held = std::exchange(held_commit_, nullptr)) post(std::move(held));
}

void WebView::commit(std::wstring uri, UINT64 id, BOOL messages) {
  if (closed) return;
  document_messages_ = messages;
  // Source is the new document's address once SourceChanged has been raised, before
  // ContentLoading (concepts/navigation-events; get_Source).
  source = uri;
  log({{"event", "SourceChanged"}, {"view", number}, {"uri", narrow(uri)}});
  // The test's failing addresses (config "error_pages"): the runtime's error page commits.
  const auto failing = config().value("error_pages", Json::array());
  const bool error_page =
      std::find(failing.begin(), failing.end(), Json(narrow(uri))) != failing.end();
  auto loading = make<ContentLoadingArgs>(id, error_page);
  ContentLoading_.raise(this, loading.get());
  log({{"event", "ContentLoading"}, {"view", number}, {"uri", narrow(uri)},
       {"error_page", error_page}});
  Ref<WebView> self = Ref<WebView>::retain(this);
  post([self, uri] {
    log({{"event", "NavigationCompleted"}, {"view", self->number}, {"success", true},
         {"uri", narrow(uri)}});
  });
}

bool WebView::scheme_matches_filter(const std::wstring& uri) const {
  return std::any_of(filters_.begin(), filters_.end(),
                     [&](const auto& filter) { return matches(filter.first, uri); });
}

Ref<ResourceResponse> WebView::serve(const std::wstring& uri,
                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                     COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind) {
  auto args = make<ResourceRequestedArgs>(uri, context, source_kind);
  WebResourceRequested_.raise(this, args.get());
  Json entry = {{"event", "WebResourceRequested"}, {"view", number}, {"uri", narrow(uri)},
                {"context", static_cast<int>(context)}};
  Ref<ResourceResponse> response;
  if (args->response) {
    // Ours are the only responses there are: made by our environment.
    response = Ref<ResourceResponse>::retain(static_cast<ResourceResponse*>(args->response.get()));
    entry["status"] = response->status;
    entry["reason"] = narrow(response->reason);
    entry["headers"] = narrow(response->headers);
    entry["size"] = response->body.size();
  }
  const long long n = log(entry);
  if (response) {
    std::ofstream(std::filesystem::path(channel_path(L"body-" + std::to_wstring(n) + L".bin")),
                  std::ios::binary)
        .write(response->body.data(), static_cast<std::streamsize>(response->body.size()));
    log({{"event", "body written"}, {"of", n}});
  }
  return response;
}

void WebView::request(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind) {
  if (!scheme_matches_filter(uri)) {
    log({{"event", "WebResourceRequested"}, {"view", number}, {"uri", narrow(uri)},
         {"filtered", false}});
    return;
  }
  serve(uri, context, source_kind);
}

void WebView::navigate_frame(std::wstring uri) {
  // A child frame's navigation raises FrameNavigationStarting on the web view, with the same
  // arguments (icorewebview2, add_FrameNavigationStarting); the top document stays.
  auto args = make<NavigationArgs>();
  args->uri = uri;
  args->user = TRUE;
  args->id = next_navigation_++;
  FrameNavigationStarting_.raise(this, args.get());
  log({{"event", "FrameNavigationStarting"}, {"view", number}, {"uri", narrow(uri)},
       {"cancel", args->cancel != FALSE}});
  if (!args->cancel && !shown_by_browser(uri)) launch_external(uri);
}

void WebView::page_message(std::wstring from, std::wstring text) {
  // IsWebMessageEnabled off: "window.chrome.webview.postMessage fails by throwing", and the
  // host hears nothing.
  if (!document_messages_) {
    log({{"event", "WebMessageReceived"}, {"view", number}, {"source", narrow(from)},
         {"delivered", false}});
    return;
  }
  auto args = make<WebMessageArgs>(std::move(from), std::move(text));
  WebMessageReceived_.raise(this, args.get());
  log({{"event", "WebMessageReceived"}, {"view", number}, {"source", narrow(args->source)},
       {"delivered", true}});
}

void WebView::new_window(std::wstring uri) {
  auto args = make<NewWindowArgs>();
  args->uri = uri;
  NewWindowRequested_.raise(this, args.get());
  // Not handled and no web view given: the runtime opens a window of its own
  // (icorewebview2newwindowrequestedeventargs, Handled).
  log({{"event", "NewWindowRequested"}, {"view", number}, {"uri", narrow(uri)},
       {"handled", args->handled != FALSE}, {"new_window_given", args->window_given},
       {"popup_opened", !args->handled && !args->window_given}});
}

void WebView::download(std::wstring uri, std::wstring path) {
  auto args = make<DownloadArgs>(std::move(uri), std::move(path), Decision([] {}));
  const int view = number;
  args->operation->view = view;
  // The outcome is read when the deferral is completed, maybe long after this call: the
  // decision keeps the arguments.
  args->decision = Decision([args_ref = Ref<DownloadArgs>::retain(args.get()), view] {
    log({{"event", "DownloadStarting decided"}, {"view", view},
         {"cancel", args_ref->cancel != FALSE}, {"handled", args_ref->handled != FALSE},
         {"result_path", narrow(args_ref->result_path)}});
  });
  last_download_ = args->operation;
  if (!lacks("ICoreWebView2_4")) DownloadStarting_.raise(this, args.get());
  args->decision.handlers_done();
}

void WebView::end_download(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  if (!last_download_) {
    log({{"command_failed", "end_download"}, {"why", "no download"}});
    return;
  }
  const bool interrupted = reason != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  last_download_->end(interrupted ? COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED
                                  : COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                      reason);
  log({{"event", "StateChanged"}, {"view", number}, {"interrupted", interrupted},
       {"handlers_left", !last_download_->changed.empty()}});
}

void WebView::permission(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind) {
  auto args = make<PermissionArgs>(std::move(uri), kind, Decision([] {}));
  const int view = number;
  args->decision = Decision([args_ref = Ref<PermissionArgs>::retain(args.get()), view] {
    log({{"event", "PermissionRequested decided"}, {"view", view},
         {"state", static_cast<int>(args_ref->state)},
         {"saves_in_profile", args_ref->saves != FALSE}});
  });
  PermissionRequested_.raise(this, args.get());
  args->decision.handlers_done();
}

void WebView::screen_capture() {
  auto args = make<ScreenCaptureArgs>(Decision([] {}));
  const int view = number;
  // Decided when the handlers return, or when a deferral taken is completed; a runtime without
  // ICoreWebView2_27 raises nothing and shows its picker.
  void* newer = nullptr;
  const bool raised = SUCCEEDED(QueryInterface(IID_ICoreWebView2_27, &newer));
  if (raised) Release();
  args->decision = Decision([args_ref = Ref<ScreenCaptureArgs>::retain(args.get()), view, raised] {
    log({{"event", "ScreenCaptureStarting decided"}, {"view", view}, {"raised", raised},
         {"cancel", args_ref->cancel != FALSE},
         {"picker_shown", args_ref->cancel == FALSE}});
  });
  if (raised) ScreenCaptureStarting_.raise(this, args.get());
  args->decision.handlers_done();
}

void WebView::context_menu(const Json& items) {
  auto args = make<ContextMenuArgs>(menu_from(items));
  if (!lacks("ICoreWebView2_11")) ContextMenuRequested_.raise(this, args.get());
  log({{"event", "ContextMenuRequested"}, {"view", number}, {"shown", args->items->names()},
       {"handled", args->handled != FALSE}});
}

void WebView::close_requested() {
  // window.close(): the handler gets no arguments object (add_WindowCloseRequested).
  WindowCloseRequested_.raise(this, static_cast<IUnknown*>(nullptr));
  log({{"event", "WindowCloseRequested"}, {"view", number}});
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = make<ProcessFailedArgs>(kind);
  ProcessFailed_.raise(this, args.get());
  log({{"event", "ProcessFailed"}, {"view", number}, {"kind", static_cast<int>(kind)}});
}

void WebView::release_handlers() {
#define STANDIN_RELEASE(owner, name, handler) name##_.clear();
  STANDIN_EVENTS(STANDIN_RELEASE)
#undef STANDIN_RELEASE
}

Controller::Controller(HWND window, Ref<WebView> web_view)
    : Object({&IID_ICoreWebView2Controller}), parent(window), view(std::move(web_view)) {}

void Controller::key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key) {
  auto args = make<KeyArgs>(kind, virtual_key);
  keys.raise(this, args.get());
  log({{"event", "AcceleratorKeyPressed"}, {"view", view->number}, {"key", virtual_key},
       {"handled", args->handled != FALSE}});
}

HRESULT Controller::get_IsVisible(BOOL* out) { return give_bool(visible, out); }
HRESULT Controller::put_IsVisible(BOOL value) {
  log({{"call", "ICoreWebView2Controller::put_IsVisible"}, {"view", view->number},
       {"value", value != FALSE}});
  visible = value;
  return S_OK;
}
HRESULT Controller::get_Bounds(RECT* out) { return out ? (*out = bounds, S_OK) : E_POINTER; }
HRESULT Controller::put_Bounds(RECT value) {
  log({{"call", "ICoreWebView2Controller::put_Bounds"}, {"view", view->number},
       {"rect", rect_json(value)}});
  bounds = value;
  return S_OK;
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  log({{"call", "ICoreWebView2Controller::MoveFocus"}, {"view", view->number},
       {"reason", static_cast<int>(reason)}});
  return S_OK;
}
HRESULT Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                              EventRegistrationToken* token) {
  return keys.add("ICoreWebView2Controller::add_AcceleratorKeyPressed", view->number, h, token);
}
HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
  return keys.remove("ICoreWebView2Controller::remove_AcceleratorKeyPressed", view->number,
                     view->closed || view->dead, token);
}
HRESULT Controller::get_ParentWindow(HWND* out) { return out ? (*out = parent, S_OK) : E_POINTER; }
HRESULT Controller::NotifyParentWindowPositionChanged() {
  log({{"call", "ICoreWebView2Controller::NotifyParentWindowPositionChanged"},
       {"view", view->number}});
  return S_OK;
}
HRESULT Controller::Close() {
  log({{"call", "ICoreWebView2Controller::Close"}, {"view", view->number},
       {"again", view->closed}});
  view->closed = true;
  view->release_handlers();
  keys.clear();
  return S_OK;
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** out) {
  if (out == nullptr) return E_POINTER;
  view->AddRef();
  *out = view.get();
  return S_OK;
}

Environment::Environment(int n) : Object({&IID_ICoreWebView2Environment}), number(n) {}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  const bool window = ::IsWindow(parent) != FALSE;
  const int attempt = static_cast<int>(controllers().size()) + 1;
  log({{"call", "ICoreWebView2Environment::CreateCoreWebView2Controller"},
       {"environment", number}, {"parent_is_window", window}, {"attempt", attempt}});
  if (done == nullptr) return E_POINTER;
  if (!window) return E_INVALIDARG;
  auto handler = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(done);
  Ref<Environment> self = Ref<Environment>::retain(this);
  // The controller comes in the completion, from the message loop; a failure may come there too.
  post([handler, self, parent] {
    const long long failure = config().value("controller_fails", 0LL);
    if (failure != 0) {
      log({{"completed", "CreateCoreWebView2Controller"}, {"result", hex(static_cast<HRESULT>(failure))}});
      handler->Invoke(static_cast<HRESULT>(failure), nullptr);
      return;
    }
    auto view = make<WebView>(self, static_cast<int>(controllers().size()) + 1);
    auto controller = make<Controller>(parent, view);
    controllers().push_back(controller);
    log({{"completed", "CreateCoreWebView2Controller"}, {"result", "0x00000000"},
         {"view", view->number}});
    handler->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
  log({{"call", "ICoreWebView2Environment::CreateWebResourceResponse"}, {"status", status}});
  if (out == nullptr) return E_POINTER;
  auto* response = new ResourceResponse;
  response->status = status;
  response->reason = reason ? reason : L"";
  response->headers = headers ? headers : L"";
  response->content = Ref<IStream>::retain(content);
  response->body = read_all(content);
  *out = response;
  return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* out) { return give(runtime_version(), out); }

}  // namespace standin

/*
 * Declares COM objects that take the place of the WebView2 runtime, so that a test can play the
 * browser's part while the program under test calls the usual interfaces. Ownership runs one way:
 * controllers() holds the controllers, a Controller holds its WebView, and a WebView holds its
 * Environment and its own Settings. A WebView has two sides: plain methods through which the test
 * makes things happen, and the interface methods the program calls. They meet in shared state such
 * as the settings, the filters, the event lists and the closed and dead flags. The setting
 * accessors and event registrations come from macros, so their names cannot be found by a plain
 * search.
 */
#pragma once
// The stand-in's environment, controllers, web views and their settings. A navigation goes
// through the runtime's documented steps, each from the message loop: NavigationStarting, the
// document's request (WebResourceRequested, where a filter matches), the commit (Source, then
// ContentLoading), NavigationCompleted.
#include <string>
#include <vector>

#include "event_args.hpp"

namespace standin {

class WebView;
// WebView keeps a Ref to this class but is defined before it, so the name has to be known here.
class Environment;

// Settings5 derives from the earlier settings interfaces, so this one class carries the switches
// that several of them introduced.
class Settings final : public Object<ICoreWebView2Settings5> {
 public:
  Settings();
// For IsScriptEnabled this makes the field IsScriptEnabled_ with get_IsScriptEnabled and
// put_IsScriptEnabled. A put stores the BOOL as it came but logs it as true or false: a value of 2
// is logged as true and kept as 2. The log names ICoreWebView2Settings for every switch, including
// those that a later interface introduced, so expectations on the log must use that prefix.
#define STANDIN_SETTING(name, initial)                                                       \
  BOOL name##_ = initial;                                                                    \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* out) override {                                 \
    return give_bool(name##_, out);                                                          \
  }                                                                                          \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                \
    log({{"call", "ICoreWebView2Settings::put_" #name}, {"value", value != FALSE}});        \
    name##_ = value;                                                                         \
    return S_OK;                                                                             \
  }
  // The second argument is the value a new web view starts with; password autosave alone starts
  // off. A row whose accessors the base interface does not declare fails to compile, because both
  // are marked override.
  STANDIN_SETTING(IsScriptEnabled, TRUE)
  STANDIN_SETTING(IsWebMessageEnabled, TRUE)
  STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  STANDIN_SETTING(IsStatusBarEnabled, TRUE)
  STANDIN_SETTING(AreDevToolsEnabled, TRUE)
  STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
  STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
  STANDIN_SETTING(IsZoomControlEnabled, TRUE)
  STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
  STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
  STANDIN_SETTING(IsPasswordAutosaveEnabled, FALSE)
  STANDIN_SETTING(IsGeneralAutofillEnabled, TRUE)
  STANDIN_SETTING(IsPinchZoomEnabled, TRUE)
#undef STANDIN_SETTING
};

// The interface versions form one chain, so deriving from the latest one used lets a single object
// offer events that arrived in versions 4, 11, 18 and 27.
class WebView final : public Object<ICoreWebView2_27> {
 public:
  WebView(Ref<Environment> environment, int number);

  // What the test plays (driver.cpp). `hold`: stop before the commit until commit_held().
  void navigate(std::wstring uri, bool user, COREWEBVIEW2_NAVIGATION_KIND kind, bool hold);
  void commit_held();
  void navigate_frame(std::wstring uri);
  // `source_kind`: a worker's request, where the test plays one (a page's own by default).
  void request(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind);
  void page_message(std::wstring source, std::wstring text);
  void new_window(std::wstring uri);
  void download(std::wstring uri, std::wstring path);
  // The last download started ends: completed, or interrupted for `reason` (0: completed).
  void end_download(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
  void permission(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind);
  void screen_capture();
  void context_menu(const Json& items);
  void close_requested();
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void release_scripts();

  // Passed along with every add and remove in the event table, so that registrations on different
  // web views can be told apart.
  int number;
  // Kept here and not on the Controller because the program may still hold the web view after
  // closing its controller, and the remove methods below have to see it.
  bool closed = false;  // its controller was closed
  bool dead = false;    // its browser process exited
  std::wstring source = L"about:blank";
  // A strong reference: the environment lives at least as long as its web views, even if the
  // program lets go of it first. Environment keeps no Ref back, so the two form no cycle.
  Ref<Environment> environment;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
  // By the COM convention the string handed out belongs to the caller, who frees it with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;

  // Its events: a removal fails once the web view is closed, and closing releases them.
#define STANDIN_EVENTS(X)                                                                    \
  X("ICoreWebView2", NavigationStarting, ICoreWebView2NavigationStartingEventHandler)        \
  X("ICoreWebView2", FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)   \
  X("ICoreWebView2", ContentLoading, ICoreWebView2ContentLoadingEventHandler)                \
  X("ICoreWebView2", NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)      \
  X("ICoreWebView2", WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)    \
  X("ICoreWebView2", NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)        \
  X("ICoreWebView2", WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)    \
  X("ICoreWebView2", WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)        \
  X("ICoreWebView2", ProcessFailed, ICoreWebView2ProcessFailedEventHandler)                  \
  X("ICoreWebView2", PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)      \
  X("ICoreWebView2_4", DownloadStarting, ICoreWebView2DownloadStartingEventHandler)          \
  X("ICoreWebView2_11", ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler) \
  X("ICoreWebView2_18", LaunchingExternalUriScheme,                                          \
    ICoreWebView2LaunchingExternalUriSchemeEventHandler)                                     \
  X("ICoreWebView2_27", ScreenCaptureStarting, ICoreWebView2ScreenCaptureStartingEventHandler)
// For the row ContentLoading this makes the field ContentLoading_, add_ContentLoading and
// remove_ContentLoading, with "ICoreWebView2::add_ContentLoading" as the name of the call. The
// owner must be a string literal, since the name is joined from adjacent literals. The state
// closed || dead is read at each removal, so the same token can be removed before the close and is
// refused after it; add is not given that state.
#define STANDIN_EVENT(owner, name, handler)                                                  \
  Event<handler> name##_;                                                                    \
  HRESULT STDMETHODCALLTYPE add_##name(handler* h, EventRegistrationToken* token) override { \
    return name##_.add(owner "::add_" #name, number, h, token);                              \
  }                                                                                          \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override {           \
    return name##_.remove(owner "::remove_" #name, number, closed || dead, token);           \
  }
  // Only the per-event macro is dropped after this; STANDIN_EVENTS stays defined, so code that
  // includes this header can go through the same list of events.
  STANDIN_EVENTS(STANDIN_EVENT)
#undef STANDIN_EVENT
  // Closed, or its browser process gone: its handlers are let go.
  void release_handlers();

 private:
  // `messages`: IsWebMessageEnabled as the navigation found it, the document's from then on.
  void commit(std::wstring uri, UINT64 id, BOOL messages);
  // After NavigationStarting let it go: an address the browser does not show is offered to
  // the program registered for it, through LaunchingExternalUriScheme.
  bool shown_by_browser(const std::wstring& uri) const;
  void launch_external(const std::wstring& uri);
  bool scheme_matches_filter(const std::wstring& uri) const;
  Ref<ResourceResponse> serve(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind =
                                  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);

  // Made with each web view, so a switch changed on one leaves the others at their initial values.
  Ref<Settings> settings_ = make<Settings>();
  // A single slot: ending a download concerns the latest one, not those started earlier.
  Ref<DownloadOperation> last_download_;
  // Pattern and context stay together because a request has to match both parts of the same
  // filter.
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  // Counted per web view, so two web views can both have a navigation 1; an id means something
  // only together with its web view.
  UINT64 next_navigation_ = 1;
  // Kept apart from the setting because a change applies from the next navigation. If a navigation
  // starts with messages on and the program turns them off before the commit, that document still
  // has them and the one after it does not.
  BOOL document_messages_ = TRUE;  // the first document's, before any setting
  // Empty while no navigation is held, and calling an empty std::function throws
  // std::bad_function_call. There is room for one: holding another replaces it.
  std::function<void()> held_commit_;
  // The Ref keeps each completion handler alive while its answer waits, as the program may release
  // its own reference once ExecuteScript returns.
  std::vector<std::pair<Ref<ICoreWebView2ExecuteScriptCompletedHandler>, long long>> held_scripts_;
};

// Holds what belongs to the place in the window (parent, bounds, visibility, keys), while the
// page's state stays in the WebView.
class Controller final : public Object<ICoreWebView2Controller> {
 public:
  Controller(HWND parent, Ref<WebView> view);
  HWND parent;
  // The braces zero the rectangle, which would otherwise hold indeterminate values; until bounds
  // are given it is 0 by 0.
  RECT bounds{};
  BOOL visible = TRUE;
  Ref<WebView> view;
  // Declared by hand because WebView2 puts this event on the controller, outside the web view's
  // event table.
  Event<ICoreWebView2AcceleratorKeyPressedEventHandler> keys;

  void key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key);

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override;
};

class Environment final : public Object<ICoreWebView2Environment> {
 public:
  explicit Environment(int number);
  int number;
  // The controller arrives through the completion handler and not through the return value, so
  // success here does not yet mean that a controller exists.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
      ICoreWebView2WebResourceResponse** out) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override;
};

// Every controller made, in order (numbered from 1 in the log and by the driver).
std::vector<Ref<Controller>>& controllers();
// The runtime's version as the test set it (config "version").
std::wstring runtime_version();

}  // namespace standin

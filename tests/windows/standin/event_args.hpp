/*
 * Implements the WebView2 event argument interfaces as plain structs. Whoever raises an event
 * fills the fields, the handler reads and changes them through the COM getters and setters, and
 * the fields can then be read directly for the outcome. The setters only store a value, so acting
 * on it is left to the raising side. Getters that hand out an object give the caller a reference
 * of its own. Downloads, permissions and screen captures also carry a Decision, through which a
 * handler can put off its answer. A context menu is a tree built from JSON, which a handler may
 * prune and which can be turned back into names.
 */
#pragma once
// The event arguments the stand-in raises. Each keeps what the handler set, for the log that
// follows the event; getters answer what the test asked the runtime to report.
#include <string>
#include <vector>

#include "objects.hpp"

namespace standin {

// The comma expression stores first and then yields S_OK, so one return covers both cases: with a
// valid pointer and TRUE, *out becomes TRUE and the result is S_OK; with null, nothing is written
// and the result is E_POINTER.
inline HRESULT give_bool(BOOL value, BOOL* out) {
  return out ? (*out = value, S_OK) : E_POINTER;
}

// NavigationStarting and FrameNavigationStarting (ICoreWebView2NavigationStartingEventArgs3).
struct NavigationArgs final : Object<ICoreWebView2NavigationStartingEventArgs3> {
  // The struct derives from the third version of the interface alone, so the ids of the two
  // earlier versions are listed beside it. Moving the base to a newer version means adding its id
  // here as well.
  NavigationArgs()
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs,
                &IID_ICoreWebView2NavigationStartingEventArgs2,
                &IID_ICoreWebView2NavigationStartingEventArgs3}) {}
  std::wstring uri;
  // A handler that does nothing leaves cancel FALSE. get_Cancel reads the same field, so a later
  // handler sees what an earlier one decided.
  BOOL user = FALSE, redirected = FALSE, cancel = FALSE;
  // Handlers use this number to match the events of one navigation, so the ContentLoadingArgs of
  // the same navigation has to carry the same id.
  UINT64 id = 0;
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return give_bool(user, out); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    return give_bool(redirected, out);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return give_bool(cancel, out); }
  // Nothing is stopped here. The value is kept, and the side that raised the event has to look at
  // cancel after the handlers have returned.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    return out ? (*out = id, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* out) override {
    return out ? (*out = kind, S_OK) : E_POINTER;
  }
};

struct ContentLoadingArgs final : Object<ICoreWebView2ContentLoadingEventArgs> {
  // Both values are fixed at construction and there is no setter: a handler can observe this event
  // but not change the load through it.
  ContentLoadingArgs(UINT64 navigation, bool error)
      : Object({&IID_ICoreWebView2ContentLoadingEventArgs}), id(navigation), error_page(error) {}
  UINT64 id;
  // The runtime's own error page for a load that failed, under the failed address.
  bool error_page;
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override {
    return give_bool(error_page, out);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    return out ? (*out = id, S_OK) : E_POINTER;
  }
};

// The request half of ResourceRequestedArgs, which makes one from the address it is given and owns
// it.
struct ResourceRequest final : Object<ICoreWebView2WebResourceRequest> {
  explicit ResourceRequest(std::wstring address)
      : Object({&IID_ICoreWebView2WebResourceRequest}), uri(std::move(address)) {}
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  // The method is fixed, so a handler that branches on it takes its GET path for every request
  // played here.
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return give(L"GET", out); }
};

// Made by the environment's CreateWebResourceResponse: the body is read when it is made.
struct ResourceResponse final : Object<ICoreWebView2WebResourceResponse> {
  ResourceResponse() : Object({&IID_ICoreWebView2WebResourceResponse}) {}
  // The bytes have no COM getter: code that knows this struct reads them here, while a handler
  // gets the stream in content.
  std::string body;
  int status = 0;
  std::wstring reason, headers;
  // May be null, for a response without a body.
  Ref<IStream> content;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    if (out == nullptr) return E_POINTER;
    *out = content.get();
    // The caller will release what it receives, so it needs its own reference. A missing body is
    // not an error: *out is null and the result is still S_OK.
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    return out ? (*out = status, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override { return give(reason, out); }
};

struct ResourceRequestedArgs final : Object<ICoreWebView2WebResourceRequestedEventArgs2> {
  ResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS from)
      : Object({&IID_ICoreWebView2WebResourceRequestedEventArgs,
                &IID_ICoreWebView2WebResourceRequestedEventArgs2}),
        request(make<ResourceRequest>(std::move(uri))),
        context(kind),
        source_kind(from) {}
  // Made in the constructor and never replaced in this struct, which is why get_Request adds a
  // reference without a null check.
  Ref<ResourceRequest> request;
  // Null until a handler calls put_Response. That is how an answered request is told from one the
  // handler left alone.
  Ref<ICoreWebView2WebResourceResponse> response;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind;
  // Belongs to the second version of the interface, so a handler holding the first version has to
  // query for the second to learn whether a document or a worker asked.
  HRESULT STDMETHODCALLTYPE get_RequestedSourceKind(
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* out) override {
    return out ? (*out = source_kind, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    if (out == nullptr) return E_POINTER;
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    if (out == nullptr) return E_POINTER;
    *out = response.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // Logged before the value is stored, so the call shows up in the log even when the handler
    // passes null.
    log({{"call", "ICoreWebView2WebResourceRequestedEventArgs::put_Response"}});
    // A COM setter does not take over the caller's reference, and a handler usually releases its
    // response on return. Without a reference of our own the pointer would dangle by the time the
    // event is finished. A second call replaces the first response.
    response = Ref<ICoreWebView2WebResourceResponse>::retain(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    return out ? (*out = context, S_OK) : E_POINTER;
  }
};

struct NewWindowArgs final : Object<ICoreWebView2NewWindowRequestedEventArgs> {
  NewWindowArgs() : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}) {}
  std::wstring uri;
  // user starts TRUE: a new window counts as opened by the user unless the raising side changes
  // it.
  BOOL user = TRUE, handled = FALSE;
  bool window_given = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  // Only the fact of the call is recorded, not the web view itself. Passing null therefore sets
  // window_given too.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    window_given = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return give_bool(user, out); }
};

// A collection that is always empty. With a count of 0 no index is in range, so GetValueAtIndex
// refuses every one and leaves its out pointer untouched.
struct NoObjects final : Object<ICoreWebView2ObjectCollectionView> {
  NoObjects() : Object({&IID_ICoreWebView2ObjectCollectionView}) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    return out ? (*out = 0, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32, IUnknown**) override { return E_INVALIDARG; }
};

// The sender's address is the browser's (the document that posted), never the message's.
struct WebMessageArgs final : Object<ICoreWebView2WebMessageReceivedEventArgs2> {
  WebMessageArgs(std::wstring from, std::wstring message)
      : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs,
                &IID_ICoreWebView2WebMessageReceivedEventArgs2}),
        source(std::move(from)),
        text(std::move(message)) {}
  std::wstring source, text;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give(source, out); }
  // The text is wrapped as a JSON string, never parsed. A text of {"a":1} comes back as
  // "{\"a\":1}", quoted and escaped, and not as an object.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return give(wide(Json(narrow(text)).dump()), out);
  }
  // Messages here are always strings, so there is no branch for one that cannot be given as text.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    return give(text, out);
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** out) override {
    // Each call makes a new collection whose first reference passes to the caller. That is why no
    // AddRef follows, unlike in the getters that hand out a member.
    if (out == nullptr) return E_POINTER;
    *out = new NoObjects;
    return S_OK;
  }
};

struct ProcessFailedArgs final : Object<ICoreWebView2ProcessFailedEventArgs> {
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND what)
      : Object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind(what) {}
  // The handler's only clue to what failed. The driver plays an exited renderer, an unresponsive
  // one and a lost browser process; after the last, it releases the web view's handlers.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    return out ? (*out = kind, S_OK) : E_POINTER;
  }
};

// A download in progress until the test ends it (icorewebview2downloadoperation: StateChanged
// is raised when State changes; InterruptReason says why an interrupted one stopped).
struct DownloadOperation final : Object<ICoreWebView2DownloadOperation> {
  explicit DownloadOperation(std::wstring address)
      : Object({&IID_ICoreWebView2DownloadOperation}), uri(std::move(address)) {}
  std::wstring uri;
  int view = 0;  // the web view whose download this is, for the log
  // State and reason belong together: end() sets both in one step, so NONE goes with a download
  // still in progress.
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  Event<ICoreWebView2StateChangedEventHandler> changed;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) override {
    return out ? (*out = state, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* out) override {
    return out ? (*out = reason, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return changed.add("ICoreWebView2DownloadOperation::add_StateChanged", view, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    // The stand-in never closes a download: its removals succeed.
    return changed.remove("ICoreWebView2DownloadOperation::remove_StateChanged", view, false, token);
  }
  // Both fields are written before the event is raised, because StateChanged brings no arguments:
  // the handler gets null and has to ask the sender, this operation, through get_State and
  // get_InterruptReason. Raised first, it would still read IN_PROGRESS and NONE.
  void end(COREWEBVIEW2_DOWNLOAD_STATE to, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON why) {
    state = to;
    reason = why;
    changed.raise(this, nullptr);
  }
};

struct DownloadArgs final : Object<ICoreWebView2DownloadStartingEventArgs> {
  DownloadArgs(std::wstring uri, std::wstring path, Decision decided)
      : Object({&IID_ICoreWebView2DownloadStartingEventArgs}),
        operation(make<DownloadOperation>(std::move(uri))),
        result_path(std::move(path)),
        decision(std::move(decided)) {}
  // A counted object of its own, because a download outlives the event that announces it. A
  // handler can keep it and wait for StateChanged after these arguments are gone.
  Ref<DownloadOperation> operation;
  // Starts as the path proposed by the raising side and ends as the handler's choice, if it makes
  // one.
  std::wstring result_path;
  BOOL cancel = FALSE, handled = FALSE;
  Decision decision;
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    if (out == nullptr) return E_POINTER;
    operation->AddRef();
    *out = operation.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return give_bool(cancel, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return give(result_path, out);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    // Building a wstring from a null pointer is undefined, so null is stored as an empty path,
    // which get_ResultFilePath then reports.
    result_path = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  // Once a deferral is taken, the handler may set cancel, the path and handled after it has
  // returned. The fields are final only when the deferral completes.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    return decision.take(out);
  }
};

struct PermissionArgs final : Object<ICoreWebView2PermissionRequestedEventArgs3> {
  PermissionArgs(std::wstring address, COREWEBVIEW2_PERMISSION_KIND what, Decision decided)
      : Object({&IID_ICoreWebView2PermissionRequestedEventArgs,
                &IID_ICoreWebView2PermissionRequestedEventArgs2,
                &IID_ICoreWebView2PermissionRequestedEventArgs3}),
        uri(std::move(address)),
        kind(what),
        decision(std::move(decided)) {}
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind;
  // DEFAULT means the handler made no choice, which is different from both allowing and denying.
  // It must stay distinguishable when the outcome is read.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled = FALSE, saves = TRUE;  // SavesInProfile is TRUE unless set
  Decision decision;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    return out ? (*out = kind, S_OK) : E_POINTER;
  }
  // Fixed to TRUE: a permission request played here always counts as the user's doing.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return give_bool(TRUE, out); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
    return out ? (*out = state, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  // Asking the user takes time, so state, handled and saves may be set long after the handler
  // returned. Read them when the deferral completes, not before.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    return decision.take(out);
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* out) override { return give_bool(saves, out); }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    saves = value;
    return S_OK;
  }
};

// getDisplayMedia(): not cancelled, the runtime's own picker asks the user (icorewebview2_27).
struct ScreenCaptureArgs final : Object<ICoreWebView2ScreenCaptureStartingEventArgs> {
  explicit ScreenCaptureArgs(Decision decided)
      : Object({&IID_ICoreWebView2ScreenCaptureStartingEventArgs}), decision(std::move(decided)) {}
  BOOL cancel = FALSE, handled = FALSE;
  Decision decision;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return give_bool(cancel, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  // As with downloads, cancel can still change until a deferral taken here completes.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    return decision.take(out);
  }
};

struct ExternalSchemeArgs final : Object<ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
  ExternalSchemeArgs(std::wstring address, std::wstring from)
      : Object({&IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs}),
        uri(std::move(address)),
        origin(std::move(from)) {}
  // uri is the address to be launched, origin the one that asked for it. A handler deciding whom
  // to let through needs the second.
  std::wstring uri, origin;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri, out); }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* out) override { return give(origin, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return give_bool(TRUE, out); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return give_bool(cancel, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
};

// Items hold collections and collections hold items, so one of the two types has to be declared
// ahead of the other.
struct MenuItems;

struct MenuItem final : Object<ICoreWebView2ContextMenuItem> {
  MenuItem(std::wstring item_name, Ref<MenuItems> sub)
      : Object({&IID_ICoreWebView2ContextMenuItem}), name(std::move(item_name)),
        children(std::move(sub)) {}
  std::wstring name;
  Ref<MenuItems> children;  // null: not a submenu
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return give(name, out); }
  // Menu entries carry a single text, so the label shown to the user and the name used to identify
  // the item are the same here.
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* out) override { return give(name, out); }
  // Derived from children, not stored. An empty submenu is still a submenu, since its collection
  // exists: {"more": []} gives SUBMENU with a count of 0.
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
    if (out == nullptr) return E_POINTER;
    *out = children ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU
                    : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return S_OK;
  }
  // Defined below MenuItems, because its body needs the complete type to convert the pointer and
  // call AddRef.
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override;
};

struct MenuItems final : Object<ICoreWebView2ContextMenuItemCollection> {
  MenuItems() : Object({&IID_ICoreWebView2ContextMenuItemCollection}) {}
  // Kept in menu order. The indexes handlers use are positions in this vector.
  std::vector<Ref<MenuItem>> items;
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    return out ? (*out = static_cast<UINT32>(items.size()), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** out) override {
    if (out == nullptr) return E_POINTER;
    if (index >= items.size()) return E_INVALIDARG;
    items[index]->AddRef();
    *out = items[index].get();
    return S_OK;
  }
  // Later items move down by one. In back, reload, print, removing index 1 puts print at index 1,
  // so a loop that removes items must not advance after a removal, or should run from the end.
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size()) return E_INVALIDARG;
    // Drops only the collection's reference: an item the handler obtained earlier stays valid
    // until the handler releases it.
    items.erase(items.begin() + index);
    return S_OK;
  }
  // The names left, submenus as {name: [children]}.
  Json names() const {
    // Starts as an array so that an emptied menu is written as [] and not as null.
    Json out = Json::array();
    for (const auto& item : items) {
      // The doubled braces make an object with one key, where single ones would make a two-element
      // array. If save is removed from the submenu of ["reload", {"more": ["save", "print"]}], the
      // result is ["reload", {"more": ["print"]}].
      if (item->children) out.push_back({{narrow(item->name), item->children->names()}});
      else out.push_back(narrow(item->name));
    }
    return out;
  }
};

inline HRESULT STDMETHODCALLTYPE MenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** out) {
  if (out == nullptr) return E_POINTER;
  *out = children.get();
  // A plain command has no children: *out is set to null and the result is E_NOINTERFACE. Only a
  // submenu gives S_OK together with a reference.
  if (*out) (*out)->AddRef();
  return children ? S_OK : E_NOINTERFACE;
}

// The menu as the test gives it: names, or {name: [children]} for submenus.
inline Ref<MenuItems> menu_from(const Json& names) {
  // Always a real collection, even for an empty list, which ContextMenuArgs relies on. Entries
  // that are neither a string nor a non-empty object are skipped: ["back", 5, {}] gives one item.
  auto menu = make<MenuItems>();
  for (const auto& entry : names) {
    if (entry.is_string()) {
      menu->items.push_back(make<MenuItem>(wide(entry.get<std::string>()), Ref<MenuItems>()));
    } else if (entry.is_object() && !entry.empty()) {
      // Only the first key of an object is used, so each submenu needs an object of its own. Its
      // value goes through this same function, which allows any depth of nesting.
      menu->items.push_back(
          make<MenuItem>(wide(entry.begin().key()), menu_from(entry.begin().value())));
    }
  }
  return menu;
}

struct ContextMenuArgs final : Object<ICoreWebView2ContextMenuRequestedEventArgs> {
  explicit ContextMenuArgs(Ref<MenuItems> menu)
      : Object({&IID_ICoreWebView2ContextMenuRequestedEventArgs}), items(std::move(menu)) {}
  // Handlers get this very tree, not a copy. What they remove is gone from it, so calling names()
  // after the event lists what they left.
  Ref<MenuItems> items;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    if (out == nullptr) return E_POINTER;
    // No null check: the menu is expected to come from menu_from, which never returns null.
    items->AddRef();
    *out = items.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
};

struct KeyArgs final : Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
  KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND what, UINT virtual_key)
      : Object({&IID_ICoreWebView2AcceleratorKeyPressedEventArgs}), kind(what), key(virtual_key) {}
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  // A Windows virtual-key code, not a character: 116 is F5. The driver passes 0 when its command
  // names no key.
  UINT key;
  // TRUE means the host has used the key itself. There is no deferral for this event, so the
  // handler has to decide before it returns.
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
    return out ? (*out = kind, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    return out ? (*out = key, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return give_bool(handled, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
};

}  // namespace standin

// The web views: one environment for the process, one controller per window, and the runtime's
// events handed to page_events.cpp, whose verdicts come from the page guard. Everything runs on
// the UI thread, where the runtime calls its handlers; questions to the user (save dialog,
// device prompt) run on jobs of their own, answered through the events' deferrals.
#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include "lib/startup.hpp"
#include "shell/app_state.hpp"
#include "shell/assets/assets.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/seam/developer_build.hpp"
#include "shell/seam/guard.hpp"
#include "shell/pages/data_folders.hpp"
#include "shell/pages/origin.hpp"
#include "shell/pages/page_guard.hpp"
#include "shell/assets/page_scripts.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/com_object.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/menu_text.hpp"
#include "shell/webview2/page_events.hpp"
#include "shell/webview2/webview_scripts.hpp"

namespace veltrisca::shell::webview2 {
namespace {

std::string text_of(wchar_t* raw) {
  const TaskMemory<wchar_t> owned(raw);
  return owned ? narrow(owned.get()) : std::string();
}

// "_Salveaza" → "Salveaza": Win32 dialogs take their own access keys.
std::wstring without_mnemonic(const std::string& label) {
  std::string plain;
  for (char c : label)
    if (c != '_') plain += c;
  return wide(plain);
}

// The save dialog, on a job of its own (its modal loop never runs inside a runtime handler).
std::optional<std::filesystem::path> ask_for_file(HWND owner, const SaveQuestion& question) {
  Com<IFileSaveDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, dialog.put_void())))
    return std::nullopt;
  dialog->SetTitle(wide(question.title).c_str());
  dialog->SetOkButtonLabel(without_mnemonic(question.accept_label).c_str());
  dialog->SetFileName(wide(question.file_name).c_str());
  Com<IShellItem> folder;
  if (!question.folder.empty() &&
      SUCCEEDED(::SHCreateItemFromParsingName(wide(question.folder).c_str(), nullptr,
                                              IID_IShellItem, folder.put_void())))
    dialog->SetFolder(folder.get());
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
  Com<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put()))) return std::nullopt;
  wchar_t* raw = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &raw))) return std::nullopt;
  const TaskMemory<wchar_t> path(raw);
  return std::filesystem::path(path.get());
}

// The question's own button labels need a task dialog, which comctl32 has only in version 6 (the
// executable's manifest asks for it): looked up, with a Yes/No box where it is missing. Refusing
// is the default button, and Escape or closing the dialog refuses too.
bool ask_yes_or_no(HWND owner, const PermissionQuestion& question) {
  const std::wstring title = wide(question.title), text = wide(question.text);
  using TaskDialogFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // From System32 only (never a planted copy); the manifest's activation context picks version 6.
  static const HMODULE controls =
      ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto task_dialog = controls == nullptr
                               ? nullptr
                               : reinterpret_cast<TaskDialogFunction>(reinterpret_cast<void*>(
                                     ::GetProcAddress(controls, "TaskDialogIndirect")));
  if (task_dialog != nullptr) {
    const std::wstring refuse = wide(question.refuse_label), allow = wide(question.allow_label);
    const TASKDIALOG_BUTTON buttons[] = {{IDNO, refuse.c_str()}, {IDYES, allow.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = IDNO;
    int chosen = IDCANCEL;
    if (SUCCEEDED(task_dialog(&config, &chosen, nullptr, nullptr))) return chosen == IDYES;
  }
  return ::MessageBoxW(owner, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void serve(const AssetTable& table, ICoreWebView2Environment& environment,
           ICoreWebView2WebResourceRequestedEventArgs& args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put()))) return;
  wchar_t* raw = nullptr;
  request->get_Uri(&raw);
  const std::string uri = text_of(raw);
  if (!is_local_page_url(uri)) return;
  std::string path = uri.substr(local_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const auto served = serve_local_request(table, path.empty() ? "/" : path);
  Com<IStream> stream = Com<IStream>::adopt(::SHCreateMemStream(
      reinterpret_cast<const BYTE*>(served.bytes.data()), static_cast<UINT>(served.bytes.size())));
  const std::wstring headers =
      wide("Content-Type: " + served.content_type +
           "\r\nAccess-Control-Allow-Origin: " + std::string(local_origin));
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment.CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                                      response.put())))
    args.put_Response(response.get());
}

PageGuard* guard_of(WebView2Platform& backend, const std::string& label) {
  NativeWindow* native = backend.find(label);
  return native ? native->guard() : nullptr;
}

}  // namespace

std::expected<void, std::string> WebView2Platform::start_web_views(
    const std::shared_ptr<detail::AppState>& app) {
  const auto user_data = prepare_webview_folder(*app);
  if (!user_data) return std::unexpected(user_data.error());
  auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      "creating the web view environment",
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // A failure after the call returned is as fatal as one returned by it.
        if (FAILED(result) || environment == nullptr)
          fail_to_start(runtime_failure(FAILED(result) ? result : E_POINTER,
                                        "the environment's completion"));
        environment_ = Com<ICoreWebView2Environment>::retain(environment);
        for (const auto& window : windows_) create_web_view(*window);
        return S_OK;
      });
  return (**loader_).create_environment(*user_data, make_environment_options().get(), handler.get());
}

void WebView2Platform::restart_web_views() {
  const auto app = this->app();
  if (!environment_ || !app) return;  // restarting already: the other web views' reports
  // A runtime that keeps dying ends the launcher as one that cannot start, with no window left.
  if (!restarts_.take(RestartBudget::Clock::now()))
    fail_to_start("the WebView2 runtime's browser process ended " +
                  std::to_string(RestartBudget::restarts + 1) + " times within a minute");
  environment_ = nullptr;
  for (const auto& window : windows_) {
    if (!window->controller) continue;
    if (PageGuard* guard = window->guard()) window->notice = guard->page_process_ended();
    close_web_view(*window);
  }
  // Its completion makes the web views again; a runtime that cannot start now ends the
  // launcher with the same report as at start-up, rather than leaving dead windows.
  if (auto started = start_web_views(app); !started) fail_to_start(started.error());
}

void WebView2Platform::create_web_view(NativeWindow& native) {
  if (!environment_ || native.controller) return;
  const std::string label = native.label;
  auto made = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "creating a web view",
      [this, label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        NativeWindow* window = find(label);
        if (window == nullptr) {  // its window went while it was being made
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        if (FAILED(result) || controller == nullptr)
          fail_to_start(runtime_failure(FAILED(result) ? result : E_POINTER,
                                        "CreateCoreWebView2Controller's completion"));
        attach_web_view(*window, Com<ICoreWebView2Controller>::retain(controller));
        return S_OK;
      });
  const HRESULT started = environment_->CreateCoreWebView2Controller(native.window, made.get());
  if (FAILED(started)) fail_to_start(runtime_failure(started, "CreateCoreWebView2Controller"));
}

void WebView2Platform::attach_web_view(NativeWindow& native,
                                       Com<ICoreWebView2Controller> controller) {
  native.controller = std::move(controller);
  if (FAILED(native.controller->get_CoreWebView2(native.view.put())) || !native.view) return;
  const auto app = this->app();
  if (!app) return;
  ICoreWebView2* view = native.view.get();
  const std::string label = native.label;
  web_view_resized(native);

  Com<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(developer_build);
    if (auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
      keys->put_AreBrowserAcceleratorKeysEnabled(developer_build);  // F5, Ctrl+F, F12, ...
    if (auto pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
      pinch->put_IsPinchZoomEnabled(FALSE);
  }

  EventRegistrationToken token{};
  // Keys pressed in the page reach the runtime, not our window: menu shortcuts are matched here.
  native.controller->add_AcceleratorKeyPressed(
      callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          IID_ICoreWebView2AcceleratorKeyPressedEventHandler, "a shortcut",
          [this, label](ICoreWebView2Controller*,
                        ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_KEY_EVENT_KIND kind{};
            args->get_KeyEventKind(&kind);
            if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
                kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
              return S_OK;
            UINT key = 0;
            args->get_VirtualKey(&key);
            const auto held = [](int virtual_key) {
              return (::GetKeyState(virtual_key) & 0x8000) != 0;
            };
            const BYTE modifiers =
                static_cast<BYTE>((held(VK_CONTROL) ? FCONTROL : 0) |
                                  (held(VK_SHIFT) ? FSHIFT : 0) | (held(VK_MENU) ? FALT : 0));
            NativeWindow* native = find(label);
            const auto command =
                native ? shortcut_command(native->accelerators, key, modifiers) : std::nullopt;
            if (!command) return S_OK;
            const bool kept = runtime_keeps_shortcut(*command);
            if (!kept) args->put_Handled(TRUE);
            // What the item does runs on a job of its own, not inside the runtime's handler.
            post([this, chosen = *command, kept] { menu_command(chosen, kept); });
            return S_OK;
          })
          .get(),
      &token);
  view->AddWebResourceRequestedFilter((std::wstring(wide(local_origin)) + L"/*").c_str(),
                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler, "serving the local page",
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            if (const auto app = this->app(); app && environment_)
              serve(app->context.assets, *environment_.get(), *args);
            return S_OK;
          })
          .get(),
      &token);

  const auto navigation = [this, label](bool top_level) {
    return callback<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler, "a navigation",
        [this, label, top_level](ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
          PageGuard* guard = guard_of(*this, label);
          if (guard == nullptr) return args->put_Cancel(TRUE);
          navigation_starting(*guard, *args, Clock::now());
          BOOL cancelled = FALSE;
          args->get_Cancel(&cancelled);
          // The shown page loses its rights as soon as another document is on its way.
          if (top_level && !cancelled) guard->load_started();
          return S_OK;
        });
  };
  view->add_NavigationStarting(navigation(true).get(), &token);
  // Frames are judged by the same rule as the top-level document.
  view->add_FrameNavigationStarting(navigation(false).get(), &token);
  view->add_ContentLoading(
      callback<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler, "a page load",
          [this, label](ICoreWebView2* sender,
                        ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
            PageGuard* guard = guard_of(*this, label);
            wchar_t* raw = nullptr;
            sender->get_Source(&raw);
            if (guard) content_loading(*guard, text_of(raw), *args);
            return S_OK;
          })
          .get(),
      &token);
  view->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler, "a new window",
          [this, label](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (PageGuard* guard = guard_of(*this, label))
              return new_window_requested(*guard, *args);
            return args->put_Handled(TRUE);
          })
          .get(),
      &token);
  view->add_WindowCloseRequested(
      callback<ICoreWebView2WindowCloseRequestedEventHandler>(
          IID_ICoreWebView2WindowCloseRequestedEventHandler, "a close request",
          [this, label](ICoreWebView2*, IUnknown*) -> HRESULT {
            NativeWindow* native = find(label);
            if (PageGuard* guard = native ? native->guard() : nullptr)
              window_close_requested(*guard, native->window);
            return S_OK;
          })
          .get(),
      &token);
  view->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler, "a page call",
          [this, label](ICoreWebView2*,
                        ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            PageGuard* guard = guard_of(*this, label);
            auto message = guard ? web_message(*guard, *args) : std::nullopt;
            if (!message) return S_OK;
            if (auto drop = file_drop(message->text, *args)) {
              guard->drag_data(std::move(drop->uris), std::move(drop->paths), drop->at);
              guard->dropped(drop->at, Clock::now());
              return S_OK;
            }
            // Carried out on a job of its own, not inside the runtime's handler: a call may
            // close this very window, and its web view with it. Our page may have lost its
            // rights in between (another document on its way): then the call goes with it.
            post([this, label, caller = std::move(message->caller),
                  text = std::move(message->text)] {
              if (PageGuard* now = guard_of(*this, label); !now || !now->native_caller(caller.url))
                return;
              handle_page_message(
                  this->app(), caller, text,
                  [this, label](std::expected<std::string, std::string> answer) {
                    // Not a call at all: there is no id to answer. An answer goes to the web
                    // view, not to the document that called, so it is sent only while our page
                    // is still the one shown: a page shown since would read it.
                    NativeWindow* native = find(label);
                    PageGuard* guard = native ? native->guard() : nullptr;
                    if (answer && guard && guard->shows_local_page() && native->view)
                      native->view->PostWebMessageAsString(wide(*answer).c_str());
                  });
            });
            return S_OK;
          })
          .get(),
      &token);
  view->add_ProcessFailed(
      callback<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler, "a page's process ending",
          [this, label](ICoreWebView2* sender,
                        ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            // Every web view has gone with it and reports it: the first report restarts them,
            // on a job of its own (a web view is closed there).
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              post([this] { restart_web_views(); });
              return S_OK;
            }
            // The page's process died. One that stopped answering may be busy only, and is
            // left to finish, as on GTK.
            if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
            if (PageGuard* guard = guard_of(*this, label))
              sender->NavigateToString(wide(guard->page_process_ended()).c_str());
            return S_OK;
          })
          .get(),
      &token);
  if (auto downloads = native.view.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    downloads->add_DownloadStarting(
        callback<ICoreWebView2DownloadStartingEventHandler>(
            IID_ICoreWebView2DownloadStartingEventHandler, "a download",
            [this, label](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
              PageGuard* guard = guard_of(*this, label);
              if (guard == nullptr) return args->put_Cancel(TRUE);
              Com<ICoreWebView2DownloadOperation> operation;
              wchar_t* raw = nullptr;
              if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation) {
                operation->get_Uri(&raw);
                watch_download(*operation.get(), [this, label](DownloadFailureNotice notice) {
                  post([this, label, notice = std::move(notice)] {
                    NativeWindow* native = find(label);
                    ::MessageBoxW(native ? native->window : nullptr, wide(notice.text).c_str(),
                                  wide(notice.title).c_str(), MB_OK | MB_ICONERROR);
                  });
                });
              }
              return download_starting(
                  *guard, text_of(raw), *args,
                  [this, label](SaveQuestion question, SaveAnswer answer) {
                    post([this, label, question = std::move(question),
                          answer = std::move(answer)]() mutable {
                      NativeWindow* native = find(label);
                      answer.answer(native ? ask_for_file(native->window, question) : std::nullopt);
                    });
                  });
            })
            .get(),
        &token);
  }
  view->add_PermissionRequested(
      callback<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler, "a permission request",
          [this, label](ICoreWebView2*,
                        ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
            PageGuard* guard = guard_of(*this, label);
            if (guard == nullptr) return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return permission_requested(
                *guard, *args, [this, label](PermissionQuestion question, DevicesAnswer answer) {
                  post([this, label, question = std::move(question),
                        answer = std::move(answer)]() mutable {
                    NativeWindow* native = find(label);
                    answer.answer(native != nullptr && ask_yes_or_no(native->window, question));
                  });
                });
          })
          .get(),
      &token);
  if (auto schemes = native.view.query<ICoreWebView2_18>(IID_ICoreWebView2_18)) {
    schemes->add_LaunchingExternalUriScheme(
        callback<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
            IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler, "an external address",
            [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) -> HRESULT {
              return launching_external_uri_scheme(*args);
            })
            .get(),
        &token);
  }
  if (auto menus = native.view.query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
    menus->add_ContextMenuRequested(
        callback<ICoreWebView2ContextMenuRequestedEventHandler>(
            IID_ICoreWebView2ContextMenuRequestedEventHandler, "a context menu",
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
              return context_menu_requested(*args, developer_build);
            })
            .get(),
        &token);
  }

  // The page scripts must be in place before the first document: navigate once the runtime has
  // taken the last of them.
  const auto scripts = std::make_shared<std::vector<std::string>>(webview_scripts(*app));
  const auto left = std::make_shared<std::size_t>(scripts->size());
  const auto navigate = [this, label] {
    NativeWindow* native = find(label);
    if (!native || !native->view) return;
    // A web view made again shows the notice: our page is loaded once only.
    if (!native->notice.empty())
      native->view->NavigateToString(wide(std::exchange(native->notice, {})).c_str());
    else
      native->view->Navigate(wide(native->start_address).c_str());
  };
  if (scripts->empty()) return navigate();
  for (const auto& source : *scripts) {
    const HRESULT added = view->AddScriptToExecuteOnDocumentCreated(
        wide(source).c_str(),
        callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            "adding a page script",
            [left, navigate](HRESULT, LPCWSTR) -> HRESULT {
              if (--*left == 0) navigate();
              return S_OK;
            })
            .get());
    // Refused at once, its completion never comes: the page still loads, as it would with a
    // script that failed later.
    if (FAILED(added) && --*left == 0) navigate();
  }
}

void web_view_resized(NativeWindow& native) {
  if (!native.controller) return;
  RECT client{};
  ::GetClientRect(native.window, &client);
  native.controller->put_Bounds(client);
}

void web_view_moved(NativeWindow& native) {
  if (native.controller) native.controller->NotifyParentWindowPositionChanged();
}

void web_view_focused(NativeWindow& native) {
  if (native.controller) native.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void close_web_view(NativeWindow& native) {
  if (native.controller) native.controller->Close();
  native.view = nullptr;
  native.controller = nullptr;
}

void WebView2Platform::evaluate(std::string_view label, const std::string& script, Job done) {
  NativeWindow* native = find(label);
  if (native == nullptr) return;
  if (!native->view) {
    post(std::move(done));  // no page yet: answered once, later, like a failed evaluation
    return;
  }
  auto shared = std::make_shared<Job>(std::move(done));
  const HRESULT started = native->view->ExecuteScript(
      wide(script).c_str(),
      callback<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, "a script evaluation",
          [shared](HRESULT, LPCWSTR) -> HRESULT {
            if (*shared) std::exchange(*shared, Job())();
            return S_OK;
          })
          .get());
  if (FAILED(started))
    post([shared] {
      if (*shared) std::exchange(*shared, Job())();
    });
}

WebViewBounds WebView2Platform::webview_bounds(std::string_view label) {
  const NativeWindow& native = window(label);
  RECT area{};
  if (!native.controller || FAILED(native.controller->get_Bounds(&area)))
    ::GetClientRect(native.window, &area);
  return {{area.left, area.top}, {area.right - area.left, area.bottom - area.top}};
}

void WebView2Platform::toggle_developer_tools(std::string_view label) {
  // The runtime has no call to close its tools window: a second toggle brings it forward.
  if (NativeWindow* native = find(label); developer_build && native && native->view)
    native->view->OpenDevToolsWindow();
}

}  // namespace veltrisca::shell::webview2

// The web views: one environment for the process, one controller per window, and each of the
// runtime's events handed to its own named handler below, which page_events.cpp translates for
// the page guard's verdict. Every handler is registered on the window's WebView, which removes it
// before the web view closes: a handler never outlives its window, so it holds the window itself.
// Everything runs on the UI thread, where the runtime calls its handlers; questions to the user
// (save dialog, device prompt) run on jobs of their own, answered through the events' deferrals.
#include <windows.h>

#include "shell/seam/developer_build.hpp"
#include "shell/seam/guard.hpp"
#include "shell/seam/host.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/com_object.hpp"
#include "shell/webview2/dialogs.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/local_scheme.hpp"
#include "shell/webview2/menu_text.hpp"
#include "shell/webview2/page_events.hpp"
#include "shell/webview2/webview.hpp"
#include "shell/webview2/webview_scripts.hpp"

namespace veltrisca::shell::webview2 {
namespace {

std::string text_of(wchar_t* raw) {
  const TaskMemory<wchar_t> owned(raw);
  return owned ? narrow(owned.get()) : std::string();
}

// Page messages are taken only from our page: the runtime delivers none while they are off, so a
// page of another origin has no way to post at all. A web view starts with them off; the
// navigation to our page turns them on (a setting applies from the next document on).
void allow_page_messages(ICoreWebView2& view, bool allowed) {
  Com<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view.get_Settings(settings.put())) && settings)
    settings->put_IsWebMessageEnabled(allowed ? TRUE : FALSE);
}

void apply_settings(ICoreWebView2& view) {
  Com<ICoreWebView2Settings> settings;
  if (FAILED(view.get_Settings(settings.put())) || !settings) return;
  settings->put_IsWebMessageEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(developer_build);
  if (auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    keys->put_AreBrowserAcceleratorKeysEnabled(developer_build);  // F5, Ctrl+F, F12, ...
  if (auto pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
    pinch->put_IsPinchZoomEnabled(FALSE);
}

// Keys pressed in the page reach the runtime, not our window: menu shortcuts are matched here.
HRESULT on_accelerator_key_pressed(NativeWindow& native,
                                   ICoreWebView2AcceleratorKeyPressedEventArgs& args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  args.get_KeyEventKind(&kind);
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
      kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
    return S_OK;
  UINT key = 0;
  args.get_VirtualKey(&key);
  const auto held = [](int virtual_key) { return (::GetKeyState(virtual_key) & 0x8000) != 0; };
  const BYTE modifiers =
      static_cast<BYTE>((held(VK_CONTROL) ? FCONTROL : 0) | (held(VK_SHIFT) ? FSHIFT : 0) |
                        (held(VK_MENU) ? FALT : 0));
  const auto command = shortcut_command(native.shortcuts(), key, modifiers);
  if (!command) return S_OK;
  WebView2Platform& backend = *native.backend();
  const bool kept = backend.runtime_keeps_shortcut(*command);
  if (!kept) args.put_Handled(TRUE);
  // What the item does runs on a job of its own, not inside the runtime's handler.
  backend.post([&backend, chosen = *command, kept] { backend.menu_command(chosen, kept); });
  return S_OK;
}

// NavigationStarting and FrameNavigationStarting: frames are judged by the same rule as the
// top-level document, but only the top-level document's start takes our page's rights away.
HRESULT judge_navigation(NativeWindow& native, bool top_level,
                         ICoreWebView2NavigationStartingEventArgs& args) {
  PageGuard* guard = native.guard();
  if (guard == nullptr) return args.put_Cancel(TRUE);
  navigation_starting(*guard, args, Clock::now());
  BOOL cancelled = FALSE;
  args.get_Cancel(&cancelled);
  if (!top_level || cancelled) return S_OK;
  // The shown page loses its rights as soon as another document is on its way.
  guard->load_started();
  // The guard lets our address through only as our page's own start-up load.
  wchar_t* raw = nullptr;
  args.get_Uri(&raw);
  const bool ours = is_local_page_url(text_of(raw));
  native.web_view()->set_our_page_loading(ours);
  allow_page_messages(*native.web_view()->view(), ours);
  return S_OK;
}
HRESULT on_navigation_starting(NativeWindow& native,
                               ICoreWebView2NavigationStartingEventArgs& args) {
  return judge_navigation(native, true, args);
}
HRESULT on_frame_navigation_starting(NativeWindow& native,
                                     ICoreWebView2NavigationStartingEventArgs& args) {
  return judge_navigation(native, false, args);
}

HRESULT on_content_loading(NativeWindow& native, ICoreWebView2& sender,
                           ICoreWebView2ContentLoadingEventArgs& args) {
  wchar_t* raw = nullptr;
  sender.get_Source(&raw);
  if (PageGuard* guard = native.guard()) content_loading(*guard, text_of(raw), args);
  native.web_view()->set_our_page_loading(false);
  return S_OK;
}

HRESULT on_new_window_requested(NativeWindow& native,
                                ICoreWebView2NewWindowRequestedEventArgs& args) {
  if (PageGuard* guard = native.guard()) return new_window_requested(*guard, args);
  return args.put_Handled(TRUE);
}

HRESULT on_window_close_requested(NativeWindow& native) {
  if (PageGuard* guard = native.guard()) window_close_requested(*guard, native.handle());
  return S_OK;
}

// A call of our page, carried out on a job of its own. Our page may have lost its rights in
// between (another document on its way): then the call goes with it.
void carry_out_page_call(const std::weak_ptr<NativeWindow>& held, Caller caller,
                         const std::string& text) {
  const auto shown = live(held);
  if (PageGuard* now = shown ? shown->guard() : nullptr; !now || !now->native_caller(caller.url))
    return;
  shown->backend()->host().page_call(
      caller, text, [held](std::expected<std::string, std::string> answer) {
        // Not a call at all: there is no id to answer. An answer goes to the web view, not to
        // the document that called, so it is sent only while our page is still the one shown:
        // a page shown since would read it.
        const auto native = live(held);
        PageGuard* guard = native ? native->guard() : nullptr;
        if (answer && guard && guard->shows_local_page() && native->view())
          native->view()->PostWebMessageAsString(wide(*answer).c_str());
      });
}

HRESULT on_web_message_received(NativeWindow& native,
                                ICoreWebView2WebMessageReceivedEventArgs& args) {
  PageGuard* guard = native.guard();
  auto message = guard ? web_message(*guard, args) : std::nullopt;
  if (!message) return S_OK;
  if (auto drop = file_drop(message->text, args)) {
    guard->drag_data(std::move(drop->uris), std::move(drop->paths), drop->at);
    guard->dropped(drop->at, Clock::now());
    return S_OK;
  }
  // Not inside the runtime's handler: a call may close this very window, and its web view.
  WebView2Platform& backend = *native.backend();
  backend.post([held = native.weak(), caller = std::move(message->caller),
                text = std::move(message->text)]() mutable {
    carry_out_page_call(held, std::move(caller), text);
  });
  return S_OK;
}

HRESULT on_process_failed(NativeWindow& native, ICoreWebView2& sender,
                          ICoreWebView2ProcessFailedEventArgs& args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  args.get_ProcessFailedKind(&kind);
  // Every web view has gone with it and reports it: the first report restarts them, on a job
  // of its own (a web view is closed there).
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    WebView2Platform& backend = *native.backend();
    backend.post([&backend] { backend.restart_web_views(); });
    return S_OK;
  }
  // The page's process died. One that stopped answering may be busy only, and is left to
  // finish, as on GTK.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
  if (PageGuard* guard = native.guard())
    sender.NavigateToString(wide(guard->page_process_ended()).c_str());
  return S_OK;
}

// Its handler goes when the download ends; a failure is told on a job of its own (a message box
// has a modal loop), to the window if it is still there.
void watch_download_end(NativeWindow& native, ICoreWebView2DownloadOperation& operation) {
  WebView2Platform& backend = *native.backend();
  ICoreWebView2DownloadOperation* key = &operation;
  native.web_view()->keep_download(
      key, watch_download(operation, [&native, &backend, key](
                                         std::optional<DownloadFailureNotice> notice) {
        if (notice)
          backend.post([held = native.weak(), notice = std::move(*notice)] {
            const auto window = live(held);
            ::MessageBoxW(window ? window->handle() : nullptr, wide(notice.text).c_str(),
                          wide(notice.title).c_str(), MB_OK | MB_ICONERROR);
          });
        // Last: this removes the handler running now (the runtime holds it until it returns).
        if (WebView* web_view = native.web_view()) web_view->forget_download(key);
      }));
}

HRESULT on_download_starting(NativeWindow& native, ICoreWebView2DownloadStartingEventArgs& args) {
  PageGuard* guard = native.guard();
  if (guard == nullptr) return args.put_Cancel(TRUE);
  Com<ICoreWebView2DownloadOperation> operation;
  wchar_t* raw = nullptr;
  if (SUCCEEDED(args.get_DownloadOperation(operation.put())) && operation) {
    operation->get_Uri(&raw);
    watch_download_end(native, *operation.get());
  }
  WebView2Platform& backend = *native.backend();
  return download_starting(
      *guard, text_of(raw), args,
      [&backend, held = native.weak()](SaveQuestion question, SaveAnswer answer) {
        backend.post([held, question = std::move(question), answer = std::move(answer)]() mutable {
          const auto native = live(held);
          answer.answer(native ? ask_for_file(native->handle(), question) : std::nullopt);
        });
      });
}

// The device question, asked in the window on a job of its own (its dialog has a modal loop).
AskForDevices ask_in(NativeWindow& native) {
  return [&backend = *native.backend(), held = native.weak()](PermissionQuestion question,
                                                              DevicesAnswer answer) {
    backend.post([held, question = std::move(question), answer = std::move(answer)]() mutable {
      const auto native = live(held);
      answer.answer(native != nullptr && ask_yes_or_no(native->handle(), question));
    });
  };
}

HRESULT on_permission_requested(NativeWindow& native,
                                ICoreWebView2PermissionRequestedEventArgs& args) {
  PageGuard* guard = native.guard();
  if (guard == nullptr) return args.put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  return permission_requested(*guard, args, ask_in(native));
}

HRESULT on_screen_capture_starting(NativeWindow& native,
                                   ICoreWebView2ScreenCaptureStartingEventArgs& args) {
  PageGuard* guard = native.guard();
  if (guard == nullptr) return args.put_Cancel(TRUE);
  return screen_capture_starting(*guard, args, ask_in(native));
}

// The events every runtime we take has, each kept by the web view until it closes.
void subscribe_view_events(NativeWindow& native, WebView& web_view) {
  ICoreWebView2& view = *web_view.view();
  web_view.keep(subscribe<&ICoreWebView2Controller::add_AcceleratorKeyPressed,
                          &ICoreWebView2Controller::remove_AcceleratorKeyPressed>(
      web_view.controller(), IID_ICoreWebView2AcceleratorKeyPressedEventHandler, "a shortcut",
      [&native](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        return on_accelerator_key_pressed(native, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_NavigationStarting,
                          &ICoreWebView2::remove_NavigationStarting>(
      view, IID_ICoreWebView2NavigationStartingEventHandler, "a navigation",
      [&native](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(native, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_FrameNavigationStarting,
                          &ICoreWebView2::remove_FrameNavigationStarting>(
      view, IID_ICoreWebView2NavigationStartingEventHandler, "a frame's navigation",
      [&native](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_frame_navigation_starting(native, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading>(
      view, IID_ICoreWebView2ContentLoadingEventHandler, "a page load",
      [&native](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
        return on_content_loading(native, *sender, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_NewWindowRequested,
                          &ICoreWebView2::remove_NewWindowRequested>(
      view, IID_ICoreWebView2NewWindowRequestedEventHandler, "a new window",
      [&native](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window_requested(native, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_WindowCloseRequested,
                          &ICoreWebView2::remove_WindowCloseRequested>(
      view, IID_ICoreWebView2WindowCloseRequestedEventHandler, "a close request",
      [&native](ICoreWebView2*, IUnknown*) { return on_window_close_requested(native); }));
  web_view.keep(subscribe<&ICoreWebView2::add_WebMessageReceived,
                          &ICoreWebView2::remove_WebMessageReceived>(
      view, IID_ICoreWebView2WebMessageReceivedEventHandler, "a page call",
      [&native](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_web_message_received(native, *args);
      }));
  web_view.keep(subscribe<&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed>(
      view, IID_ICoreWebView2ProcessFailedEventHandler, "a page's process ending",
      [&native](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
        return on_process_failed(native, *sender, *args);
      }));
}

// The events of later interfaces, where the runtime has them; the permission question, too.
void subscribe_later_events(NativeWindow& native, WebView& web_view) {
  web_view.keep(subscribe<&ICoreWebView2::add_PermissionRequested,
                          &ICoreWebView2::remove_PermissionRequested>(
      *web_view.view(), IID_ICoreWebView2PermissionRequestedEventHandler, "a permission request",
      [&native](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        return on_permission_requested(native, *args);
      }));
  const auto view = Com<ICoreWebView2>::retain(web_view.view());
  if (auto downloads = view.query<ICoreWebView2_4>(IID_ICoreWebView2_4))
    web_view.keep(subscribe<&ICoreWebView2_4::add_DownloadStarting,
                            &ICoreWebView2_4::remove_DownloadStarting>(
        *downloads.get(), IID_ICoreWebView2DownloadStartingEventHandler, "a download",
        [&native](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          return on_download_starting(native, *args);
        }));
  if (auto schemes = view.query<ICoreWebView2_18>(IID_ICoreWebView2_18))
    web_view.keep(subscribe<&ICoreWebView2_18::add_LaunchingExternalUriScheme,
                            &ICoreWebView2_18::remove_LaunchingExternalUriScheme>(
        *schemes.get(), IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler,
        "an external address",
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          return launching_external_uri_scheme(*args);
        }));
  // Runtimes before 1.0.2903.40 have no such event: their own picker asks, as it does for any
  // page in a browser (docs/windows.md).
  if (auto capture = view.query<ICoreWebView2_27>(IID_ICoreWebView2_27))
    web_view.keep(subscribe<&ICoreWebView2_27::add_ScreenCaptureStarting,
                            &ICoreWebView2_27::remove_ScreenCaptureStarting>(
        *capture.get(), IID_ICoreWebView2ScreenCaptureStartingEventHandler, "a screen capture",
        [&native](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) {
          return on_screen_capture_starting(native, *args);
        }));
  if (auto menus = view.query<ICoreWebView2_11>(IID_ICoreWebView2_11))
    web_view.keep(subscribe<&ICoreWebView2_11::add_ContextMenuRequested,
                            &ICoreWebView2_11::remove_ContextMenuRequested>(
        *menus.get(), IID_ICoreWebView2ContextMenuRequestedEventHandler, "a context menu",
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          return context_menu_requested(*args, developer_build);
        }));
}

// The page scripts must be in place before the first document: navigate once the runtime has
// taken the last of them.
void add_scripts_then_navigate(NativeWindow& native, const std::vector<std::string>& scripts) {
  const auto navigate = [held = native.weak()] {
    if (const auto now = live(held)) now->navigate_first();
  };
  if (scripts.empty()) return navigate();
  const auto left = std::make_shared<std::size_t>(scripts.size());
  for (const auto& source : scripts) {
    const HRESULT added = native.view()->AddScriptToExecuteOnDocumentCreated(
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

}  // namespace

std::expected<void, std::string> WebView2Platform::start_web_views() {
  const auto user_data = host_.webview_folder();
  if (!user_data) return std::unexpected(user_data.error());
  auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      "creating the web view environment",
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // A failure after the call returned is as fatal as one returned by it.
        if (FAILED(result) || environment == nullptr) {
          host_.fatal_failure(runtime_failure(FAILED(result) ? result : E_POINTER,
                                              "the environment's completion"));
          return S_OK;
        }
        environment_ = Com<ICoreWebView2Environment>::retain(environment);
        for (const auto& window : windows_) create_web_view(*window);
        return S_OK;
      });
  return (**loader_).create_environment(*user_data, make_environment_options().get(), handler.get());
}

void WebView2Platform::restart_web_views() {
  if (!environment_) return;  // restarting already: the other web views' reports
  // A runtime that keeps dying ends the launcher as one that cannot start, with no window left.
  if (!restarts_.take(RestartBudget::Clock::now())) {
    host_.fatal_failure("the WebView2 runtime's browser process ended " +
                        std::to_string(RestartBudget::restarts + 1) + " times within a minute");
    return;
  }
  environment_ = nullptr;
  for (const auto& window : windows_) {
    if (!window->web_view()) continue;
    if (PageGuard* guard = window->guard()) window->set_notice(guard->page_process_ended());
    close_web_view(*window);
  }
  // Its completion makes the web views again; a runtime that cannot start now ends the
  // launcher with the same report as at start-up, rather than leaving dead windows.
  if (auto started = start_web_views(); !started) host_.fatal_failure(started.error());
}

void WebView2Platform::create_web_view(NativeWindow& native) {
  if (!environment_ || native.web_view()) return;
  auto made = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "creating a web view",
      [this, held = native.weak()](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        const auto window = live(held);
        if (window == nullptr) {  // its window went while it was being made
          if (controller != nullptr) controller->Close();
          return S_OK;
        }
        if (FAILED(result) || controller == nullptr) {
          host_.fatal_failure(runtime_failure(FAILED(result) ? result : E_POINTER,
                                              "CreateCoreWebView2Controller's completion"));
          return S_OK;
        }
        attach_web_view(*window, Com<ICoreWebView2Controller>::retain(controller));
        return S_OK;
      });
  const HRESULT started = environment_->CreateCoreWebView2Controller(native.handle(), made.get());
  if (FAILED(started)) host_.fatal_failure(runtime_failure(started, "CreateCoreWebView2Controller"));
}

void WebView2Platform::attach_web_view(NativeWindow& native,
                                       Com<ICoreWebView2Controller> controller) {
  Com<ICoreWebView2> view;
  if (FAILED(controller->get_CoreWebView2(view.put())) || !view) {
    controller->Close();
    return;
  }
  native.attach_web_view(std::make_unique<WebView>(std::move(controller), std::move(view)));
  WebView& web_view = *native.web_view();
  web_view_resized(native);
  apply_settings(*web_view.view());
  web_view.keep(register_local_scheme(native, environment_, host_));
  subscribe_view_events(native, web_view);
  subscribe_later_events(native, web_view);
  add_scripts_then_navigate(native, webview_scripts(host_));
}

void web_view_resized(NativeWindow& native) {
  if (!native.web_view()) return;
  RECT client{};
  ::GetClientRect(native.handle(), &client);
  native.web_view()->controller().put_Bounds(client);
}

void web_view_moved(NativeWindow& native) {
  if (native.web_view()) native.web_view()->controller().NotifyParentWindowPositionChanged();
}

void web_view_focused(NativeWindow& native) {
  if (native.web_view())
    native.web_view()->controller().MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void close_web_view(NativeWindow& native) { native.attach_web_view(nullptr); }

void WebView2Platform::evaluate(NativeWindow& window, const std::string& script, Job done) {
  NativeWindow* native = &window;
  if (!native->view()) {
    post(std::move(done));  // no page yet: answered once, later, like a failed evaluation
    return;
  }
  auto shared = std::make_shared<Job>(std::move(done));
  const HRESULT started = native->view()->ExecuteScript(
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

WebViewBounds WebView2Platform::webview_bounds(NativeWindow& native) {
  RECT area{};
  if (!native.web_view() || FAILED(native.web_view()->controller().get_Bounds(&area)))
    ::GetClientRect(native.handle(), &area);
  return {{area.left, area.top}, {area.right - area.left, area.bottom - area.top}};
}

void WebView2Platform::toggle_developer_tools(NativeWindow& native) {
  // The runtime has no call to close its tools window: a second toggle brings it forward.
  if (developer_build && native.view()) native.view()->OpenDevToolsWindow();
}

}  // namespace veltrisca::shell::webview2

namespace veltrisca::shell {

// Our page, or the notice of the page it lost (a web view made again after the browser process
// died: our page is loaded once only).
void NativeWindow::navigate_first() {
  if (view() == nullptr) return;
  if (!notice_.empty())
    view()->NavigateToString(webview2::wide(std::exchange(notice_, {})).c_str());
  else
    view()->Navigate(webview2::wide(start_address_).c_str());
}

}  // namespace veltrisca::shell

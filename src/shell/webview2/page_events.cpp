#include "shell/webview2/page_events.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/seam/guard.hpp"
#include "shell/seam/host.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/com_object.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// A string the runtime allocated for us.
std::string take_text(wchar_t* raw) {
  const TaskMemory<wchar_t> owned(raw);
  return owned ? narrow(owned.get()) : std::string();
}

NavigationCause cause_of(ICoreWebView2NavigationStartingEventArgs& args) {
  BOOL user = FALSE;
  args.get_IsUserInitiated(&user);
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  Com<ICoreWebView2NavigationStartingEventArgs> owned =
      Com<ICoreWebView2NavigationStartingEventArgs>::retain(&args);
  // Runtimes before 1.0.2210.55 do not say; a new document is what they meant then.
  if (auto kinds = owned.query<ICoreWebView2NavigationStartingEventArgs3>(
          IID_ICoreWebView2NavigationStartingEventArgs3))
    kinds->get_NavigationKind(&kind);
  switch (kind) {
    case COREWEBVIEW2_NAVIGATION_KIND_RELOAD:
      return NavigationCause::reload;
    case COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD:
      return NavigationCause::back_forward;
    default:
      return user ? NavigationCause::link : NavigationCause::other;
  }
}

PermissionKind kind_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PermissionKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PermissionKind::notifications;
    default:
      return PermissionKind::other;
  }
}

// Completes the deferral exactly once, however its answer goes (given, or dropped unanswered).
struct DeferralDone {
  void operator()(ICoreWebView2Deferral* deferral) const {
    deferral->Complete();
    deferral->Release();
  }
};
using HeldDeferral = std::unique_ptr<ICoreWebView2Deferral, DeferralDone>;

void trim_menu(ICoreWebView2ContextMenuItemCollection& items, bool developer_build) {
  UINT32 count = 0;
  items.get_Count(&count);
  for (UINT32 i = count; i-- > 0;) {
    Com<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items.GetValueAtIndex(i, item.put())) || !item) continue;
    wchar_t* raw = nullptr;
    item->get_Name(&raw);
    const TaskMemory<wchar_t> name(raw);
    if (!keep_context_menu_entry(context_menu_entry(name ? name.get() : L""), developer_build)) {
      items.RemoveValueAtIndex(i);
      continue;
    }
    Com<ICoreWebView2ContextMenuItemCollection> children;
    if (SUCCEEDED(item->get_Children(children.put())) && children)
      trim_menu(*children.get(), developer_build);
  }
}

}  // namespace

int page_pixel(double value) {
  // A double outside int's range has no int: the cast alone would be undefined.
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value, low, high));
}

HRESULT navigation_starting(PageGuard& guard, ICoreWebView2NavigationStartingEventArgs& args,
                            Clock::time_point now) {
  wchar_t* raw = nullptr;
  args.get_Uri(&raw);
  const std::string target = take_text(raw);
  const auto decision = guard.navigation_requested(cause_of(args), target, now);
  if (decision.verdict != Verdict::allow) return args.put_Cancel(TRUE);
  return S_OK;
}

HRESULT launching_external_uri_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs& args) {
  return args.put_Cancel(TRUE);
}

void content_loading(PageGuard& guard, const std::string& source,
                     ICoreWebView2ContentLoadingEventArgs& args) {
  BOOL error_page = FALSE;
  if (FAILED(args.get_IsErrorPage(&error_page)) || error_page) return guard.committed("", "");
  guard.committed(source, origin_of(source));
}

HRESULT new_window_requested(PageGuard& guard, ICoreWebView2NewWindowRequestedEventArgs& args) {
  wchar_t* raw = nullptr;
  args.get_Uri(&raw);
  (void)guard.new_window_requested(take_text(raw));
  return args.put_Handled(TRUE);
}

void window_close_requested(PageGuard& guard, HWND window) {
  if (guard.page_asks_to_close() == Verdict::allow) ::DestroyWindow(window);
}

std::optional<WebMessage> web_message(const PageGuard& guard,
                                      ICoreWebView2WebMessageReceivedEventArgs& args) {
  wchar_t* raw_source = nullptr;
  if (FAILED(args.get_Source(&raw_source))) return std::nullopt;
  const std::string source = take_text(raw_source);
  wchar_t* raw_text = nullptr;
  // Our page script posts strings; anything else is not a call.
  if (FAILED(args.TryGetWebMessageAsString(&raw_text)) || raw_text == nullptr) return std::nullopt;
  std::string text = take_text(raw_text);
  auto caller = guard.native_caller(source);
  if (!caller) return std::nullopt;
  return WebMessage{std::move(*caller), std::move(text)};
}

std::optional<FileDrop> file_drop(const std::string& text,
                                  ICoreWebView2WebMessageReceivedEventArgs& args) {
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto found = message.find("drop");
  if (found == message.end() || !found->is_object()) return std::nullopt;
  const auto coordinate = [&](const char* name) {
    const auto value = found->find(name);
    return value != found->end() && value->is_number() ? page_pixel(value->get<double>()) : 0;
  };
  FileDrop drop{{coordinate("x"), coordinate("y")}, {}, {}};
  auto held = Com<ICoreWebView2WebMessageReceivedEventArgs>::retain(&args);
  auto with_objects = held.query<ICoreWebView2WebMessageReceivedEventArgs2>(
      IID_ICoreWebView2WebMessageReceivedEventArgs2);
  Com<ICoreWebView2ObjectCollectionView> objects;
  if (!with_objects || FAILED(with_objects->get_AdditionalObjects(objects.put())) || !objects)
    return std::nullopt;
  UINT32 count = 0;
  objects->get_Count(&count);
  for (UINT32 i = 0; i < count; ++i) {
    Com<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(i, object.put())) || !object) continue;
    auto file = object.query<ICoreWebView2File>(IID_ICoreWebView2File);
    wchar_t* raw = nullptr;
    if (!file || FAILED(file->get_Path(&raw))) continue;
    const std::string path = take_text(raw);
    if (path.empty()) continue;
    std::string uri = "file:///" + path;
    std::replace(uri.begin(), uri.end(), '\\', '/');
    drop.uris.push_back(std::move(uri));
    drop.paths.push_back(path);
  }
  if (drop.paths.empty()) return std::nullopt;
  return drop;
}

HRESULT download_starting(PageGuard& guard, const std::string& source_url,
                          ICoreWebView2DownloadStartingEventArgs& args, const AskWhereToSave& ask) {
  // The runtime's own download bar and dialog never show: ours asks, or nothing is saved.
  args.put_Handled(TRUE);
  wchar_t* raw_path = nullptr;
  args.get_ResultFilePath(&raw_path);
  const TaskMemory<wchar_t> proposed(raw_path);
  const std::string name =
      proposed ? narrow(std::filesystem::path(proposed.get()).filename().native()) : std::string();
  auto question = guard.ask_where_to_save(source_url, name);
  if (!question) return args.put_Cancel(TRUE);
  ICoreWebView2Deferral* raw = nullptr;
  if (FAILED(args.GetDeferral(&raw)) || raw == nullptr) return args.put_Cancel(TRUE);
  auto held = Com<ICoreWebView2DownloadStartingEventArgs>::retain(&args);
  ask(std::move(*question),
      SaveAnswer([held, deferral = HeldDeferral(raw)](std::optional<std::filesystem::path> chosen) {
        if (chosen) held->put_ResultFilePath(chosen->c_str());
        held->put_Cancel(chosen ? FALSE : TRUE);
      }));
  return S_OK;
}

HRESULT permission_requested(PageGuard& guard, ICoreWebView2PermissionRequestedEventArgs& args,
                             const AskForDevices& ask) {
  // The runtime would keep the answer in the profile and give it again, unasked, in later
  // sessions: each request is decided now. A runtime that cannot be told so (before 1.0.1661.34)
  // would keep an "allow": nothing is asked there, and every request is denied.
  const auto once = Com<ICoreWebView2PermissionRequestedEventArgs>::retain(&args)
                        .query<ICoreWebView2PermissionRequestedEventArgs3>(
                            IID_ICoreWebView2PermissionRequestedEventArgs3);
  if (!once || FAILED(once->put_SavesInProfile(FALSE)))
    return args.put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  COREWEBVIEW2_PERMISSION_KIND native_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args.get_PermissionKind(&native_kind);
  const PermissionKind kind = kind_of(native_kind);
  const Devices devices{kind == PermissionKind::camera, kind == PermissionKind::microphone, false};
  auto question = guard.ask_for_devices(kind, devices);
  if (!question) return args.put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  ICoreWebView2Deferral* raw = nullptr;
  if (FAILED(args.GetDeferral(&raw)) || raw == nullptr)
    return args.put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  auto held = Com<ICoreWebView2PermissionRequestedEventArgs>::retain(&args);
  ask(std::move(*question), DevicesAnswer([held, deferral = HeldDeferral(raw)](bool allowed) {
        held->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                : COREWEBVIEW2_PERMISSION_STATE_DENY);
      }));
  return S_OK;
}

HRESULT screen_capture_starting(PageGuard& guard, ICoreWebView2ScreenCaptureStartingEventArgs& args,
                                const AskForDevices& ask) {
  auto question = guard.ask_for_devices(PermissionKind::screen, Devices{false, false, true});
  if (!question) return args.put_Cancel(TRUE);
  ICoreWebView2Deferral* raw = nullptr;
  if (FAILED(args.GetDeferral(&raw)) || raw == nullptr) return args.put_Cancel(TRUE);
  auto held = Com<ICoreWebView2ScreenCaptureStartingEventArgs>::retain(&args);
  ask(std::move(*question), DevicesAnswer([held, deferral = HeldDeferral(raw)](bool allowed) {
        held->put_Cancel(allowed ? FALSE : TRUE);
      }));
  return S_OK;
}

DownloadStop download_stop(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED &&
      reason <= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH)
    return DownloadStop::destination;
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED &&
      reason <= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_INVALID_REQUEST)
    return DownloadStop::network;
  if (reason >= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED &&
      reason <= COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CROSS_ORIGIN_REDIRECT)
    return DownloadStop::server;
  switch (reason) {
    // The user's doing, or ours (a refused or unanswered download is cancelled); a pause
    // cannot come from a user who has no download UI, and is no failure either.
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED: return DownloadStop::cancelled;
    default: return DownloadStop::other;
  }
}

Subscription watch_download(ICoreWebView2DownloadOperation& operation, DownloadEnded ended) {
  return subscribe<&ICoreWebView2DownloadOperation::add_StateChanged,
                   &ICoreWebView2DownloadOperation::remove_StateChanged>(
      operation, IID_ICoreWebView2StateChangedEventHandler, "a download's state",
      [ended = std::move(ended)](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
        COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        if (sender == nullptr || FAILED(sender->get_State(&state)) ||
            state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
          return S_OK;
        std::optional<DownloadFailureNotice> notice;
        if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
          COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
          sender->get_InterruptReason(&reason);
          notice = download_failure_notice(download_stop(reason));
        }
        ended(std::move(notice));
        return S_OK;
      });
}

ContextMenuEntry context_menu_entry(std::wstring_view name) {
  // The runtime names entries by their English labels in lower camel case ("saveImageAs",
  // "openLinkInNewWindow"); any saving entry and any new window or tab is matched, not a list.
  if (name.starts_with(L"save")) return ContextMenuEntry::download;
  if (name.find(L"NewWindow") != std::wstring_view::npos ||
      name.find(L"NewTab") != std::wstring_view::npos)
    return ContextMenuEntry::new_window;
  if (name.starts_with(L"inspect")) return ContextMenuEntry::inspector;
  return ContextMenuEntry::other;
}

HRESULT context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs& args,
                               bool developer_build) {
  Com<ICoreWebView2ContextMenuItemCollection> items;
  const HRESULT result = args.get_MenuItems(items.put());
  if (FAILED(result) || !items) return result;
  trim_menu(*items.get(), developer_build);
  return S_OK;
}

}  // namespace veltrisca::shell::webview2

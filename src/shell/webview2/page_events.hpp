#pragma once
// The web view's events carried out as the page guard decides: what each handler reads from
// its event's arguments, and what it sets there. Written against the event-argument interfaces
// alone, so tests drive them with doubles of those interfaces. UI thread.
#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/seam/host.hpp"
#include "shell/seam/question.hpp"
#include "shell/webview2/webview.hpp"

namespace veltrisca::shell::webview2 {

// NavigationStarting and FrameNavigationStarting: a refused navigation is cancelled (the guard
// refuses addresses the browser would hand to another program, too).
HRESULT navigation_starting(PageGuard& guard, ICoreWebView2NavigationStartingEventArgs& args,
                            Clock::time_point now);
// LaunchingExternalUriScheme (runtimes from 1.0.1823.32): never launched, no dialog offering to.
HRESULT launching_external_uri_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs& args);

// ContentLoading: the document at `source` is committed. The runtime's error page for a load
// that failed keeps the failed address, ours too, but holds nothing of that page: it is
// committed as a page of no origin, with no rights.
void content_loading(PageGuard& guard, const std::string& source,
                     ICoreWebView2ContentLoadingEventArgs& args);

// NewWindowRequested: never a second web view. Handled, so the runtime opens no window either.
HRESULT new_window_requested(PageGuard& guard, ICoreWebView2NewWindowRequestedEventArgs& args);

// WindowCloseRequested (a page's window.close()): the window goes only if the guard allows it,
// which it never does for a page: the user closes the window.
void window_close_requested(PageGuard& guard, HWND window);

// WebMessageReceived: who sent the message and its text, or nothing when the guard refuses the
// caller, named by the address the browser reports for the message. The runtime raises this
// event for top-level documents only; frames are never subscribed, so no frame reaches native
// code.
struct WebMessage {
  Caller caller;
  std::string text;
};
std::optional<WebMessage> web_message(const PageGuard& guard,
                                      ICoreWebView2WebMessageReceivedEventArgs& args);

// Files dropped on our page, as our page script reports the drop: the message names the point
// (in the page's pixels) and carries the files as additional objects, whose paths the browser
// gives. Nothing when the message is not a drop or carries no file with a path.
struct FileDrop {
  Point at;
  std::vector<std::string> uris;  // file: addresses of the paths
  std::vector<std::string> paths;
};
std::optional<FileDrop> file_drop(const std::string& text,
                                  ICoreWebView2WebMessageReceivedEventArgs& args);
// A coordinate of the page's message as a pixel: out-of-range values are clamped.
int page_pixel(double value);

// Questions are answered later, on a job of their own (a dialog has a modal loop, which must
// never run inside the runtime's handler): `answer` carries the user's choice back through the
// event's deferral, and refuses if it is dropped unanswered.
using SaveAnswer = Question<std::optional<std::filesystem::path>>;
using AskWhereToSave = std::function<void(SaveQuestion, SaveAnswer)>;
using DevicesAnswer = Question<bool>;
using AskForDevices = std::function<void(PermissionQuestion, DevicesAnswer)>;

// DownloadStarting: refused downloads are cancelled; the others wait, through the event's
// deferral, for the user's save dialog. The runtime's own download UI never shows.
HRESULT download_starting(PageGuard& guard, const std::string& source_url,
                          ICoreWebView2DownloadStartingEventArgs& args, const AskWhereToSave& ask);

// A download's StateChanged, kept by the result: `ended` is told when the download ends, with
// the portable notice when it was interrupted for a reason other than the user's (or our
// refusal). `ended` runs inside the runtime's handler and may drop the subscription there.
using DownloadEnded = std::function<void(std::optional<DownloadFailureNotice>)>;
Subscription watch_download(ICoreWebView2DownloadOperation& operation, DownloadEnded ended);
DownloadStop download_stop(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);

// PermissionRequested: denied unless the user allows it when asked, through the deferral.
HRESULT permission_requested(PageGuard& guard, ICoreWebView2PermissionRequestedEventArgs& args,
                             const AskForDevices& ask);

// ScreenCaptureStarting (ICoreWebView2_27, runtimes from 1.0.2903.40): getDisplayMedia() asks
// the guard's question, as on GTK; cancelled unless the user allows it, through the deferral.
// Allowed, the runtime's own picker then lets the user choose what is shared.
HRESULT screen_capture_starting(PageGuard& guard, ICoreWebView2ScreenCaptureStartingEventArgs& args,
                                const AskForDevices& ask);

// ContextMenuRequested: the entries that would save without asking, open a window or (outside
// developer builds) inspect the page are taken out; the runtime shows the rest.
HRESULT context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs& args,
                               bool developer_build);
ContextMenuEntry context_menu_entry(std::wstring_view name);

}  // namespace veltrisca::shell::webview2

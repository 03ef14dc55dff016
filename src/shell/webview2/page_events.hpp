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

namespace veltrisca::shell::webview2 {

// NavigationStarting and FrameNavigationStarting: a refused navigation is cancelled, and so is
// one to an address the browser would hand to another program (mailto:, ms-settings:, any
// scheme registered with the system) rather than show: a page never starts a program.
HRESULT navigation_starting(PageGuard& guard, ICoreWebView2NavigationStartingEventArgs& args,
                            Clock::time_point now);
bool loads_in_the_page(std::string_view uri);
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

// WebMessageReceived: who sent the message and its text, or nothing when it is refused. Only
// our own page reaches native code (as on every platform): the sender's address is the one the
// browser reports for the message, and it must be our page while the guard's committed page is
// ours too. The runtime raises this event for top-level documents only; frames are never
// subscribed, so no frame reaches native code.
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
// never run inside the runtime's handler): `answer` carries the user's choice back.
using SaveAnswer = std::move_only_function<void(std::optional<std::filesystem::path>)>;
using AskWhereToSave = std::function<void(SaveQuestion, SaveAnswer)>;
using DevicesAnswer = std::move_only_function<void(bool allowed)>;
using AskForDevices = std::function<void(PermissionQuestion, DevicesAnswer)>;

// DownloadStarting: refused downloads are cancelled; the others wait, through the event's
// deferral, for the user's save dialog. The runtime's own download UI never shows.
HRESULT download_starting(PageGuard& guard, const std::string& source_url,
                          ICoreWebView2DownloadStartingEventArgs& args, const AskWhereToSave& ask);

// PermissionRequested: denied unless the user allows it when asked, through the deferral.
HRESULT permission_requested(PageGuard& guard, ICoreWebView2PermissionRequestedEventArgs& args,
                             const AskForDevices& ask);

// ContextMenuRequested: the entries that would save without asking, open a window or (outside
// developer builds) inspect the page are taken out; the runtime shows the rest.
HRESULT context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs& args,
                               bool developer_build);
ContextMenuEntry context_menu_entry(std::wstring_view name);

// A page address as the guard takes it: its scheme, host and port.
std::string origin_of(std::string_view uri);

}  // namespace veltrisca::shell::webview2

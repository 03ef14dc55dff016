#pragma once
// What the page in one web view may make the launcher do, kept and decided here for every
// backend: which document is ours (only the shell's own start-up load shows it, and it keeps its
// rights only while it is committed), where it may navigate, what a drop of files does, who may
// close the window, and which questions it may put to the user. The backend reports what its
// engine tells it (a navigation with this address, a commit, files dragged) and carries out the
// verdicts; nothing here knows a toolkit. UI thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/seam/native.hpp"
#include "shell/pages/navigation.hpp"
#include "shell/bridge/permissions.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

using Clock = std::chrono::steady_clock;

// While it lives, its web view has a question open and asks no other (see decide_question).
// It may outlive the web view.
class QuestionTicket {
 public:
  QuestionTicket(std::weak_ptr<detail::AppState> app, std::string webview);
  QuestionTicket(QuestionTicket&& other) noexcept;
  QuestionTicket& operator=(QuestionTicket&&) = delete;
  ~QuestionTicket();

 private:
  std::weak_ptr<detail::AppState> app_;
  std::string webview_;
};

// Where to save a download: the dialog the backend shows, its texts and where it starts.
struct SaveQuestion {
  QuestionTicket ticket;
  std::string title;  // names the page the user sees
  std::string cancel_label, accept_label;  // "_" marks the mnemonic
  std::string folder;
  std::string file_name;
};

// Whether to grant a device to the page: yes or no, "no" the default.
struct PermissionQuestion {
  QuestionTicket ticket;
  std::string title;
  std::string text;  // names the page the user sees and what it asks
  std::string refuse_label, allow_label;
};

struct Devices {
  bool camera = false;
  bool microphone = false;
  bool screen = false;
};

// What the backend does with a navigation: go ahead or cancel it; `shell_page` when it shows
// our own page (some engine settings differ for it).
struct NavigationDecision {
  Verdict verdict;
  bool shell_page = false;
};

class PageGuard {
 public:
  PageGuard(std::weak_ptr<detail::AppState> app, std::string webview);

  // The address of the window's first page, ours; the next navigation is that load.
  std::string start_up_load(std::string_view page);

  NavigationDecision navigation_requested(NavigationCause cause, std::string_view target,
                                          Clock::time_point now);
  Verdict new_window_requested(std::string_view target);
  // The web view starts loading another document: the old page loses its rights, listeners,
  // events and resources now (it may keep posting until the new one commits).
  void load_started();
  // `origin` is the committed page's origin as the engine names it ("https://host:port"), empty
  // when it has none to show.
  void committed(std::string_view uri, std::string origin);
  // The process behind the page died: nothing of it is ours any more. Returns the document to
  // show in its place (a page of no origin).
  std::string page_process_ended();

  // Who is calling from this web view now.
  Caller caller() const;
  // The caller of a page call, or nothing when the call may not reach native code at all: only
  // our own page, committed and not yet replaced, does. `sender` is the address the engine
  // names for the document that posted, where it names one (WebView2), and must be ours too;
  // WebKitGTK names none (its bridge world exists in our pages alone). Other pages get their
  // refusals from the refusal script, in the page.
  std::optional<Caller> native_caller(std::optional<std::string_view> sender) const;
  bool shows_local_page() const { return local_page_; }

  Verdict page_asks_to_close();  // window.close() and the like

  std::optional<SaveQuestion> ask_where_to_save(std::string_view source_url,
                                                std::string_view suggested_name);
  std::optional<PermissionQuestion> ask_for_devices(PermissionKind kind, Devices devices);
  void close_question() { question_open_ = false; }

  // Files dragged over the web view, reported to the page as drag events with their local
  // paths. `uris` is what the drag carries; the engine's own handling of the drag goes on.
  void drag_data(std::vector<std::string> uris, std::vector<std::string> paths, Point at);
  void drag_motion(Point at);
  void drag_left();
  void dropped(Point at, Clock::time_point now);

 private:
  bool is_drop_navigation(std::string_view target, Clock::time_point now) const;
  void reset_drag();
  std::shared_ptr<detail::AppState> app() const;

  std::weak_ptr<detail::AppState> app_;
  std::string webview_;

  // The committed page: only a page of our local origin may reach native code. Both are cleared
  // when the next load starts.
  bool local_page_ = false;
  std::string page_uri_;
  // The page the user sees, and its origin, named in questions asked on its behalf: they change
  // only when another page commits (a load that never commits leaves the shown page in place).
  std::string shown_page_;
  std::string shown_origin_;
  bool question_open_ = false;
  bool start_up_load_pending_ = false;

  struct Drag {
    bool entered = false;  // reported to the page (the drag carries files)
    bool leave_pending = false;
    std::vector<std::string> uris;
    std::vector<std::string> paths;
  } drag_;
  // The last drop: until then, a navigation to one of its addresses is the drop's.
  std::vector<std::string> dropped_uris_;
  Clock::time_point dropped_until_{};
};

// The guard of a live web view; null once it is gone.
PageGuard* page_guard(detail::AppState& app, std::string_view webview);
// A backend made a web view / its window is gone (the process ends with the last one).
PageGuard& open_page_guard(const std::shared_ptr<detail::AppState>& app, std::string_view webview);
void window_closed(const std::shared_ptr<detail::AppState>& app, std::string_view window);

}  // namespace veltrisca::shell

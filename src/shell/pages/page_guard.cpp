/*
 * Tracks what the page in each web view may do, and turns the engine's reports into verdicts,
 * questions and drag events. Asking for the start-up address arms a flag that the next navigation
 * request spends; a commit then settles the page's rights, and the start of another load takes
 * them away. Guards sit in the app state under their web view's label. Question tickets and posted
 * tasks look the guard up by that label when they need it, since it may have been erased
 * meanwhile.
 */
#include "shell/pages/page_guard.hpp"

#include <algorithm>
#include <utility>
#include <mutex>

#include "shell/app_state.hpp"
#include "shell/pages/crash_notice.hpp"
#include "shell/modules/drag_drop.hpp"
#include "shell/pages/origin.hpp"
#include "shell/events/page_channel.hpp"
#include "shell/seam/test_log.hpp"

namespace veltrisca::shell {
namespace {

// How long after a drop a navigation to what was dropped counts as the drop's: engines turn a
// drop into a navigation at once, but under load it can come a moment later.
constexpr std::chrono::seconds drop_guard{2};

std::string what_is_asked(Devices devices) {
  if (devices.screen) return "sa vada ecranul";
  if (devices.camera && devices.microphone) return "acces la camera si la microfon";
  return devices.camera ? "acces la camera" : "acces la microfon";
}

}  // namespace

QuestionTicket::QuestionTicket(std::weak_ptr<detail::AppState> app, std::string webview)
    : app_(std::move(app)), webview_(std::move(webview)) {}

QuestionTicket::QuestionTicket(QuestionTicket&& other) noexcept
    : app_(std::move(other.app_)), webview_(std::move(other.webview_)) {
  // The source is still destroyed later, and with an app left in it that would close the question
  // the new ticket stands for.
  other.app_.reset();
}

// Clears the open-question flag on whichever path lets go of the ticket, so a dialog dropped
// without an answer does not block later questions. If the app or the guard is gone there is
// nothing to clear.
QuestionTicket::~QuestionTicket() {
  if (const auto app = app_.lock())
    if (PageGuard* guard = page_guard(*app, webview_)) guard->close_question();
}

PageGuard::PageGuard(std::weak_ptr<detail::AppState> app, std::string webview)
    : app_(std::move(app)), webview_(std::move(webview)) {}

std::shared_ptr<detail::AppState> PageGuard::app() const { return app_.lock(); }

std::string PageGuard::start_up_load(std::string_view page) {
  start_up_load_pending_ = true;
  return std::string(local_origin) + "/" + std::string(page);
}

NavigationDecision PageGuard::navigation_requested(NavigationCause cause, std::string_view target,
                                                   Clock::time_point now) {
  // The exchange comes first in the condition so that any request spends the flag. If a link is
  // the first request after start_up_load, it uses the flag up but stays a link, and a later
  // request cannot claim the start-up cause through it.
  if (std::exchange(start_up_load_pending_, false) && cause == NavigationCause::other)
    cause = NavigationCause::shell_start_up;
  else if (is_drop_navigation(target, now))
    cause = NavigationCause::file_drop;
  return {decide_navigation({cause, target}), cause == NavigationCause::shell_start_up};
}

Verdict PageGuard::new_window_requested(std::string_view target) { return decide_new_window(target); }

void PageGuard::load_started() {
  // From here until a commit, native_caller returns nothing and caller() reports a remote page
  // with an empty address.
  local_page_ = false;
  page_uri_.clear();
  if (const auto state = app()) page_replaced(state, webview_);
}

void PageGuard::committed(std::string_view uri, std::string origin) {
  page_uri_ = uri;
  // Rights follow from the address that committed, not from the one allowed earlier, so a redirect
  // is judged by where it ended.
  local_page_ = is_local_page_url(page_uri_);
  shown_page_ = page_uri_;
  shown_origin_ = std::move(origin);
  test_log("committed", page_uri_);
}

std::string PageGuard::page_process_ended() {
  test_log("page-process-ended", shown_page_);
  // Clears page_uri_ but not shown_page_, which the notice below still needs.
  load_started();
  return crash_notice_html(shown_page_);
}

Caller PageGuard::caller() const {
  return {webview_, webview_, local_page_ ? OriginKind::local : OriginKind::remote, page_uri_};
}

std::optional<Caller> PageGuard::native_caller(std::optional<std::string_view> sender) const {
  if (!local_page_ || (sender && !is_local_page_url(*sender))) {
    test_log("caller refuse", sender.value_or(page_uri_));
    return std::nullopt;
  }
  Caller called = caller();
  // The call is put down to the document that posted it, whose local address may differ from the
  // committed one.
  if (sender) called.url = *sender;
  return called;
}

Verdict PageGuard::page_asks_to_close() { return decide_close(CloseRequester::page); }

std::optional<SaveQuestion> PageGuard::ask_where_to_save(std::string_view source_url,
                                                         std::string_view suggested_name) {
  // Uses shown_origin_ because it stays set while another load is under way.
  if (decide_download(source_url) != Verdict::ask_user ||
      decide_question(question_open_, shown_origin_) != Verdict::ask_user)
    return std::nullopt;
  const auto state = app();
  if (!state) return std::nullopt;
  auto folder = state->platform->known_folder(KnownFolder::download);
  if (!folder) folder = state->home_dir;
  // Set only once nothing but building the ticket remains: an early return after this would leave
  // the flag up with no ticket to clear it, and the page could not ask again.
  question_open_ = true;
  return SaveQuestion{QuestionTicket(state, webview_),
                      "Salveaza descarcarea de la " + shown_origin_,
                      "_Renunta",
                      "_Salveaza",
                      folder ? folder->string() : std::string(),
                      clean_download_name(suggested_name)};
}

std::optional<PermissionQuestion> PageGuard::ask_for_devices(PermissionKind kind, Devices devices) {
  // Camera, microphone and screen get past this test; devices only shapes the wording of the
  // question.
  if (decide_permission(kind) != Verdict::ask_user ||
      decide_question(question_open_, shown_origin_) != Verdict::ask_user)
    return std::nullopt;
  const auto state = app();
  if (!state) return std::nullopt;
  question_open_ = true;
  return PermissionQuestion{QuestionTicket(state, webview_), "Cerere de acces",
                            "Pagina " + shown_origin_ + " cere " + what_is_asked(devices) + ".",
                            "_Refuza", "_Permite"};
}

void PageGuard::drag_data(std::vector<std::string> uris, std::vector<std::string> paths, Point at) {
  // The data may arrive repeatedly during one drag; the page gets a single enter until reset_drag.
  // A drag without files keeps its uris for the drop check but sends no events.
  if (drag_.entered) return;
  drag_.uris = std::move(uris);
  drag_.paths = std::move(paths);
  if (drag_.paths.empty()) return;  // not files: the page's business alone
  drag_.entered = true;
  if (const auto state = app()) emit_drag_event(state, webview_, DragPhase::enter, drag_.paths, at.x, at.y);
}

void PageGuard::drag_motion(Point at) {
  // Motion means the drag is still over the view, so a leave waiting to be reported is called off.
  drag_.leave_pending = false;
  if (drag_.entered)
    if (const auto state = app()) emit_drag_event(state, webview_, DragPhase::over, {}, at.x, at.y);
}

void PageGuard::drag_left() {
  const auto state = app();
  if (!drag_.entered || !state) return;
  // A drop is preceded by a leave: it is reported only if no drop follows at once.
  drag_.leave_pending = true;
  // Runs after the current event. If a drop came in between, dropped() has cleared leave_pending
  // and the task does nothing; otherwise it resets the drag and reports the leave. It holds a weak
  // pointer and a label, as the web view may close first.
  state->platform->post([weak = app_, label = webview_] {
    const auto state = weak.lock();
    PageGuard* guard = state ? page_guard(*state, label) : nullptr;
    if (!guard || !guard->drag_.leave_pending) return;
    guard->reset_drag();
    emit_drag_event(state, label, DragPhase::leave, {}, 0, 0);
  });
}

void PageGuard::dropped(Point at, Clock::time_point now) {
  drag_.leave_pending = false;
  test_log("drop", drag_.uris.empty() ? std::string() : drag_.uris.front());
  // The engine may turn the drop into a navigation to what was dropped: refused for a while.
  dropped_uris_ = drag_.uris;
  // The addresses were copied above because reset_drag empties drag_ below, while the navigation
  // may come later. A drop at 10 s covers requests before 12 s; a newer drop replaces both list
  // and deadline.
  dropped_until_ = now + drop_guard;
  if (drag_.entered)
    if (const auto state = app()) emit_drag_event(state, webview_, DragPhase::drop, drag_.paths, at.x, at.y);
  reset_drag();
}

void PageGuard::reset_drag() { drag_ = {}; }

bool PageGuard::is_drop_navigation(std::string_view target, Clock::time_point now) const {
  // The address must match exactly as the drag carried it; other navigations within the two
  // seconds are judged by their own cause.
  return now < dropped_until_ && std::ranges::find(dropped_uris_, target) != dropped_uris_.end();
}

PageGuard* page_guard(detail::AppState& app, std::string_view webview) {
  // The pointer is valid only until window_closed erases the guard, so look it up again rather
  // than keep it across events.
  const auto it = app.guards.find(webview);
  return it == app.guards.end() ? nullptr : &it->second;
}

PageGuard& open_page_guard(const std::shared_ptr<detail::AppState>& app, std::string_view webview) {
  {
    // The mutex covers live_windows; guards is used without it and so must stay on the UI thread.
    std::lock_guard lock(app->mutex);
    app->live_windows.insert(std::string(webview));
  }
  // For a label already present, try_emplace returns the existing guard with its state untouched.
  return app->guards.try_emplace(std::string(webview), app, std::string(webview)).first->second;
}

void window_closed(const std::shared_ptr<detail::AppState>& app, std::string_view window) {
  bool last;
  {
    std::lock_guard lock(app->mutex);
    if (const auto it = app->live_windows.find(window); it != app->live_windows.end())
      app->live_windows.erase(it);
    // Read under the same lock as the removal: with two windows open, closing the first gives
    // false and the second true.
    last = app->live_windows.empty();
  }
  // Called while the guard is still in the map; it is erased just after.
  page_closed(app, window);
  if (const auto it = app->guards.find(window); it != app->guards.end()) app->guards.erase(it);
  if (!last) return;
  {
    // The flag goes up before end_process, so code that checks it under the mutex can see the
    // shutdown coming.
    std::lock_guard lock(app->mutex);
    app->shutting_down = true;
  }
  // Command tasks still running are abandoned: nothing may wait for them.
  app->platform->end_process();
}

}  // namespace veltrisca::shell

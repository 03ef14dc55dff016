#include "shell/app.hpp"

#include <algorithm>

#include "shell/app_state.hpp"
#include "shell/platform.hpp"
#include "shell/runtime.hpp"
#include "shell/ui_thread.hpp"

namespace veltrisca::shell {

Answer success() { return {}; }
Answer failure(std::string_view text) { return {false, nlohmann::json(text).dump()}; }

AppHandle::AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

const AppContext& AppHandle::context() const { return state_->context; }
std::optional<std::filesystem::path> AppHandle::resource_dir() const { return state_->resource_dir; }
std::optional<std::filesystem::path> AppHandle::home_dir() const { return state_->home_dir; }

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 const nlohmann::json& payload) const {
  return detail::queue_emission(
      state_, {std::string(event),
               payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}});
}

std::optional<WindowHandle> AppHandle::get_window(std::string_view label) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->live_windows.contains(label)) return std::nullopt;
  return WindowHandle(*this, std::string(label));
}

std::expected<Spawned, std::string> AppHandle::spawn(const Command& command) const {
  if (!detail::has_facility(*state_, "shell"))
    return std::unexpected("the child-process facility is not registered");
  return shell::spawn(command, runtime().get_executor());
}

boost::asio::any_io_executor AppHandle::executor() const { return runtime().get_executor(); }

WindowHandle::WindowHandle(AppHandle app, std::string label)
    : app_(std::move(app)), label_(std::move(label)) {}

std::expected<void, std::string> WindowHandle::eval(std::string script) const {
  auto state = app_.state();
  const bool handed_over = post_to_ui([state, label = label_, script = std::move(script)] {
    platform::evaluate_script(*state, label, script);
  });
  if (!handed_over) return std::unexpected("the event loop has ended");
  return {};
}

Call::Call(std::string command, nlohmann::json args, AppHandle app, std::string window_label,
           Responder responder)
    : command_(std::move(command)),
      args_(std::move(args)),
      app_(std::move(app)),
      window_label_(std::move(window_label)),
      responder_(std::move(responder)) {}

void Call::answer(Answer answer) && {
  if (responder_) std::exchange(responder_, nullptr)(std::move(answer));
}

Builder& Builder::register_facility(std::string name, Facility facility) {
  facilities_.emplace_back(std::move(name), std::move(facility));
  return *this;
}

Builder& Builder::set_dispatch(Dispatch dispatch) {
  dispatch_ = std::move(dispatch);
  return *this;
}

namespace detail {

bool has_facility(const AppState& state, std::string_view name) {
  return std::ranges::any_of(state.facilities, [&](const auto& f) { return f.first == name; });
}

namespace {

constexpr std::chrono::milliseconds flush_interval{16};

void flush_emissions(const std::shared_ptr<AppState>& state);

// Having flushed something, look again a frame later before letting emitters post again.
void flush_emissions(const std::shared_ptr<AppState>& state) {
  {
    std::lock_guard lock(state->mutex);
    if (state->emissions.empty()) {
      state->flush_scheduled = false;  // the next emitter posts again
      return;
    }
  }
  deliver_queued_emissions(*state);
  post_to_ui_after(flush_interval, [state] { flush_emissions(state); });
}

}  // namespace

void deliver_queued_emissions(AppState& state) {
  std::deque<PendingEmission> batch;
  {
    std::lock_guard lock(state.mutex);
    batch.swap(state.emissions);
  }
  std::vector<std::pair<std::string, std::string>> per_view;
  for (const auto& e : batch) {
    const auto event_json = nlohmann::json(e.event).dump();
    for (const Listener* l : state.listeners.of(e.event, e.target ? &*e.target : nullptr)) {
      auto it = std::ranges::find(per_view, l->webview_label, &std::pair<std::string, std::string>::first);
      if (it == per_view.end()) it = per_view.insert(per_view.end(), {l->webview_label, {}});
      auto& out = it->second;
      if (!out.empty()) out += ',';
      out += '[';
      out += std::to_string(l->handler);
      out += ',';
      out += event_json;
      out += ',';
      out += std::to_string(l->id);
      out += ',';
      out += e.payload_json;
      out += ']';
    }
  }
  for (auto& [label, deliveries] : per_view)
    platform::deliver_events(state, label, std::move(deliveries));
}

std::expected<void, std::string> queue_emission(const std::shared_ptr<AppState>& state,
                                                PendingEmission emission) {
  bool post;
  {
    std::lock_guard lock(state->mutex);
    if (state->shutting_down) return std::unexpected("the event loop has ended");
    state->emissions.push_back(std::move(emission));
    post = !std::exchange(state->flush_scheduled, true);
  }
  if (post && !post_to_ui([state] { flush_emissions(state); }))
    return std::unexpected("the event loop has ended");
  return {};
}

}  // namespace detail
}  // namespace veltrisca::shell

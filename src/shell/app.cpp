#include "shell/app.hpp"

#include <algorithm>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/call.hpp"
#include "shell/processes/child_process.hpp"
#include "shell/bridge/json_text.hpp"
#include "shell/pages/page_guard.hpp"
#include "shell/seam/bench_step.hpp"
#include "shell/seam/host.hpp"
#include "shell/system/path_service.hpp"
#include "shell/runtime.hpp"

namespace veltrisca::shell {

AppHandle::AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

const AppContext& AppHandle::context() const { return state_->context; }
std::optional<std::filesystem::path> AppHandle::resource_dir() const { return state_->resource_dir; }
std::optional<std::filesystem::path> AppHandle::home_dir() const { return state_->home_dir; }

std::expected<void, std::string> AppHandle::emit(std::string_view event,
                                                 const nlohmann::json& payload) const {
  return detail::queue_emission(state_, {std::string(event), to_json_text(payload), {}});
}

bool AppHandle::has_emission_room() const {
  std::lock_guard lock(state_->mutex);
  return detail::has_emission_room(*state_) || state_->shutting_down;
}

// Not a coroutine of its own: the operation's awaitable, which g++ 12 handles more safely than a
// coroutine frame around it.
boost::asio::awaitable<void> AppHandle::emission_room() const {
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
      [state = state_](auto handler) {
        // Resumed on the waiter's own executor, never inside the UI thread's job that woke it.
        auto resume = [handler = std::move(handler)]() mutable {
          const auto executor = boost::asio::get_associated_executor(handler);
          boost::asio::post(executor, std::move(handler));
        };
        std::unique_lock lock(state->mutex);
        if (detail::has_emission_room(*state) || state->shutting_down) {
          lock.unlock();
          return resume();
        }
        state->room_waiters.emplace_back(std::move(resume));
      },
      boost::asio::use_awaitable);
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
  auto& state = app_.state();
  // The window's page runs it; nothing waits for that.
  const bool handed_over = state->platform->post(
      [weak = std::weak_ptr(state), label = label_, script = std::move(script)] {
        const auto state = weak.lock();
        if (NativeWindow* window = state ? detail::find_window(*state, label) : nullptr)
          state->platform->evaluate(*window, script, [] {});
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

NativeWindow* find_window(const AppState& state, std::string_view label) {
  const auto it = state.windows.find(label);
  return it == state.windows.end() ? nullptr : it->second.get();
}

std::expected<void, std::string> open_window(const std::shared_ptr<AppState>& state,
                                             const WindowConfig& config) {
  Platform& platform = *state->platform;
  auto made = platform.create_window({.label = std::string(config.label),
                                      .title = std::string(config.title),
                                      .size = {config.width, config.height},
                                      .min_size = {config.min_width, config.min_height},
                                      .centred = config.centred,
                                      .resizable = config.resizable,
                                      .maximizable = config.maximizable});
  if (!made) return std::unexpected(made.error());
  NativeWindow& window = **made;
  state->window_order.emplace_back(config.label);
  state->windows.insert_or_assign(std::string(config.label), std::move(*made));
  PageGuard& guard = open_page_guard(state, config.label);
  platform.load(window, guard.start_up_load(config.page));
  platform.show_window(window);
  return {};
}

std::expected<void, std::string> run_app(const std::shared_ptr<AppState>& state) {
  Platform& platform = *state->platform;
  if (auto started = platform.start(Host(state)); !started) return started;
  if (state->context.windows.empty()) return std::unexpected("no window is configured");
  for (const auto& config : state->context.windows)
    if (auto opened = open_window(state, config); !opened) return opened;
  bench_step("window");
  auto ran = platform.run_loop();
  if (state->failure) return std::unexpected(*state->failure);
  return ran;
}

}  // namespace detail

std::expected<void, std::string> run(Builder builder, AppContext context,
                                     std::unique_ptr<Platform> platform) {
  auto state = std::make_shared<detail::AppState>(std::move(context), std::move(platform));
  state->facilities = builder.facilities();
  state->dispatch = builder.dispatch();
  state->resource_dir = resource_dir();
  state->home_dir = home_dir();
  return detail::run_app(state);
}

}  // namespace veltrisca::shell

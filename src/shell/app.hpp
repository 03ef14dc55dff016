#pragma once
// The shell's public face for the launcher: builder, calls and answers, and the application
// handle that commands use from any thread.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "shell/answer.hpp"
#include "shell/app_context.hpp"
#include "shell/child_process.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

class WindowHandle;

// Cheap to copy; every member may be used from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppState> state);

  const AppContext& context() const;
  std::optional<std::filesystem::path> resource_dir() const;
  std::optional<std::filesystem::path> home_dir() const;

  // Sends the event to every listener, in emission order. Fails only once the application is
  // shutting down.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::json& payload) const;

  // Completes once the events emitted and not yet taken by their pages are below their bound, at
  // once when they are. `emit` never waits: a producer that awaits this before taking more input
  // (run_setup, before each read of the installer's output) keeps the launcher's memory bounded
  // while a page is slow or hung, and its child then waits on a full pipe.
  boost::asio::awaitable<void> emission_room() const;
  bool has_emission_room() const;  // the same, now: true when awaiting would not wait

  std::optional<WindowHandle> get_window(std::string_view label) const;

  // The child-process facility registered under "shell".
  std::expected<Spawned, std::string> spawn(const Command& command) const;

  boost::asio::any_io_executor executor() const;  // the shared asynchronous run time

  const std::shared_ptr<detail::AppState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::AppState> state_;
};

class WindowHandle {
 public:
  WindowHandle(AppHandle app, std::string label);
  const std::string& label() const { return label_; }
  // Hands the script to the UI thread; the result says only whether that worked.
  std::expected<void, std::string> eval(std::string script) const;

 private:
  AppHandle app_;
  std::string label_;
};

// One call from a page to the launcher's own commands. Answered at most once.
class Call {
 public:
  using Responder = std::move_only_function<void(Answer)>;
  Call(std::string command, nlohmann::json args, AppHandle app, std::string window_label,
       Responder responder);
  Call(Call&&) = default;
  Call& operator=(Call&&) = default;

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  const AppHandle& app() const { return app_; }
  const std::string& window_label() const { return window_label_; }
  void answer(Answer answer) &&;

 private:
  std::string command_;
  nlohmann::json args_;
  AppHandle app_;
  std::string window_label_;
  Responder responder_;
};

// Taken: the call will be answered by whoever took it. Not taken: the shell answers
// "Command X not found".
using Dispatch = std::function<bool(Call)>;

struct ChildProcessFacility {};
struct UrlOpener {
  bool open_links = false;  // open outbound link clicks with the system's handler
};
using Facility = std::variant<ChildProcessFacility, UrlOpener>;

class Builder {
 public:
  Builder& register_facility(std::string name, Facility facility);
  Builder& set_dispatch(Dispatch dispatch);

  const std::vector<std::pair<std::string, Facility>>& facilities() const { return facilities_; }
  const Dispatch& dispatch() const { return dispatch_; }

 private:
  std::vector<std::pair<std::string, Facility>> facilities_;
  Dispatch dispatch_ = [](Call) { return false; };
};

// Builds the application on the platform and runs its event loop on this thread. The process
// ends when the last window has closed, so this returns only when the application could not be
// built or started.
std::expected<void, std::string> run(Builder builder, AppContext context,
                                     std::unique_ptr<Platform> platform);

}  // namespace veltrisca::shell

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

#include <nlohmann/json_fwd.hpp>

#include "shell/app_context.hpp"
#include "shell/seam/platform.hpp"

// Declared, not included: Asio's headers cost every file that includes this one seconds.
namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

class Builder;
class WindowHandle;
struct Command;
struct Spawned;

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
  boost::asio::awaitable<void, boost::asio::any_io_executor> emission_room() const;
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

// Builds the application on the platform and runs its event loop on this thread. The process
// ends when the last window has closed, so this returns only when the application could not be
// built or started.
std::expected<void, std::string> run(Builder builder, AppContext context,
                                     std::unique_ptr<Platform> platform);

}  // namespace veltrisca::shell

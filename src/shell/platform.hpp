#pragma once
// The seam between the portable shell and a platform backend (gtk/ today): the one interface
// with implementations. The backend translates native events into calls of the portable shell
// and performs native operations; it decides nothing the portable shell can decide.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/answer.hpp"
#include "shell/args.hpp"
#include "shell/permissions.hpp"

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

using Job = std::move_only_function<void()>;
using OperationDone = std::move_only_function<void(Answer)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates the configured windows and runs the event loop on this thread; returns only when
  // that could not start. The process ends when the last window has closed.
  virtual std::expected<void, std::string> run(const std::shared_ptr<detail::AppState>& app) = 0;

  // Any thread: queues the job on the UI thread, never runs it inside the caller and never
  // waits. False once the event loop has ended (the job is then dropped).
  virtual bool post(Job job) = 0;
  virtual bool post_after(std::chrono::milliseconds delay, Job job) = 0;
  // Like post(), but the job gives way to input and painting: for work that comes in slices,
  // each slice waiting until the window has had its turn.
  virtual bool post_when_idle(Job job) { return post(std::move(job)); }

  // UI thread: evaluates the script in the page of the web view; `done` runs on the UI thread
  // once the page has run it (or failed to). Nothing happens for an unknown web view.
  virtual void evaluate(std::string_view webview_label, const std::string& script, Job done) = 0;

  // UI thread: an operation of a native module (window, webview, image, menu, tray, opener)
  // that the permission table allowed. `done` is called once, now or later on the UI thread.
  virtual void run_operation(const Caller& caller, std::string_view module, std::string_view op,
                             const Args& args, OperationDone done) = 0;

  // A well-known folder of the user ("config", "download", ...); nothing when the system has
  // none or the name is unknown.
  virtual std::optional<std::filesystem::path> known_folder(std::string_view name) = 0;
};

}  // namespace veltrisca::shell

#include "lib/app_paths.hpp"
#include "lib/commands.hpp"
#include "lib/launch.hpp"
#include "lib/port_hold.hpp"
#include "lib/port_owner.hpp"
#include "lib/readiness.hpp"
#include "shell/processes/child_process.hpp"
#include "shell/runtime.hpp"

namespace veltrisca {
namespace {

// Owns the web UI's handle and events and takes every event until the stream ends, so the web
// UI never blocks on a full pipe. Nothing of its output goes anywhere. The handle is released
// (closing the web UI's stdin) only when the stream has ended.
// Two parameters rather than one Spawned, and no co_await inside a loop condition: g++ 12
// miscompiles both in coroutines (seen here as SIGILL/SIGSEGV).
boost::asio::awaitable<void> drain_output(shell::ChildEvents events,
                                          [[maybe_unused]] shell::ChildHandle child) {
  for (;;) {
    const auto event = co_await events.next();
    if (!event) break;
  }
}

}  // namespace

std::string navigation_script(std::uint16_t port) {
  return "window.location.replace('http://localhost:" + std::to_string(port) + "')";
}

boost::asio::awaitable<CommandOutcome> launch_app_with(shell::AppHandle app, ReadinessWait wait) {
  const PathSources sources = path_sources(app);
  const auto scripts_dir = resolve_scripts_dir(sources);
  const auto python = resolve_python(sources);

  auto spawned = app.spawn({.program = python, .args = {"web.py"}, .working_dir = scripts_dir});
  if (!spawned) co_return std::unexpected("nu pot porni web.py: " + spawned.error());
  shell::spawn_detached(drain_output(std::move(spawned->events), std::move(spawned->child)));

  const auto readiness = co_await wait_until_accepting(wait);
  // The product's port as fixed text, whatever port the wait used.
  if (!readiness.ready) co_return std::unexpected("web.py nu a pornit pe :7860");
  // Plain locals and plain ifs: g++ 12 mishandles a variable declared in an if's initialiser
  // when the coroutine returns from inside that if.
  const auto owner = check_port_owner(wait.endpoint.port());
  if (!owner) co_return std::unexpected(owner.error());
  // The loopback addresses nobody listens on are held until the launcher exits, so no other
  // account can listen there later; the check runs again for one that came between.
  const auto held = hold_loopback_port(wait.endpoint.port());
  if (!held) co_return std::unexpected(held.error());
  const auto still_owned = check_port_owner(wait.endpoint.port());
  if (!still_owned) co_return std::unexpected(still_owned.error());

  const auto window = app.get_window("main");
  if (!window) co_return std::unexpected("fereastra principala lipseste");
  const auto evaluated = window->eval(navigation_script(wait.endpoint.port()));
  if (!evaluated) co_return std::unexpected(evaluated.error());
  co_return CommandOutcome{};
}

boost::asio::awaitable<CommandOutcome> launch_app(shell::AppHandle app) {
  co_return co_await launch_app_with(std::move(app), web_ui_readiness());
}

}  // namespace veltrisca

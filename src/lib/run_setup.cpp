#include <variant>

#include <nlohmann/json.hpp>

#include "lib/app_paths.hpp"
#include "lib/commands.hpp"
#include "lib/output_lines.hpp"
#include "lib/setup_failure.hpp"
#include "shell/system/utf8.hpp"
#include "shell/seam/bench_step.hpp"

namespace veltrisca {

boost::asio::awaitable<CommandOutcome> run_setup(shell::AppHandle app) {
  shell::bench_step("run_setup");
  const PathSources sources = path_sources(app);
  const auto scripts_dir = resolve_scripts_dir(sources);
  const auto python = resolve_python_fallback(sources);

  // A failed emission changes nothing for the installer: its result is ignored throughout.
  (void)app.emit("setup-log", "[veltrisca] python: " + python);
  (void)app.emit("setup-log", "[veltrisca] scripturi: " + path_to_text_lossy(scripts_dir));

  auto spawned = app.spawn({.program = python,
                            .args = {"wizard.py", "--install"},
                            .working_dir = scripts_dir});
  if (!spawned) co_return std::unexpected("nu pot porni wizard.py: " + spawned.error());
  shell::bench_step("installer-spawned");

  // The child handle stays in `spawned` until the call ends, and with it the installer's stdin.
  auto& events = spawned->events;
  for (;;) {
    // While the page is behind, the installer's output stays in its pipe.
    if (!app.has_emission_room()) co_await app.emission_room();
    const auto event = co_await events.next();  // g++ 12 miscompiles co_await in a loop condition
    if (!event) break;
    if (const auto* piece = std::get_if<shell::OutputPiece>(&*event)) {
      for (auto& line : piece_to_lines(piece->bytes)) (void)app.emit("setup-log", std::move(line));
    } else if (const auto* end = std::get_if<shell::Terminated>(&*event)) {
      // Exit code 0 keeps receiving, so lines that arrive after the record still reach the page.
      if (end->code != 0) co_return std::unexpected(setup_failure_text(*end));
    }
  }
  co_return CommandOutcome{};
}

}  // namespace veltrisca

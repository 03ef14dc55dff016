#include "lib/startup.hpp"

#include <array>
#include <cstdlib>
#include <expected>
#include <string>

#include "lib/commands.hpp"
#include "lib/standard_error.hpp"
#include "shell/seam/bench_step.hpp"
#include "shell/bridge/call.hpp"
#include "shell/runtime.hpp"
#include "shell/system/stack_thread.hpp"

namespace veltrisca {
namespace {

// Building the generated configuration may need more stack than the main thread's default
// reserve (1 MiB on Windows). Rather than raise that reserve for the whole life of the process,
// the configuration is built on a short-lived thread with this stack; the main thread keeps the
// default.
constexpr std::size_t config_stack_size = 8 * 1024 * 1024;

struct CommandEntry {
  std::string_view name;
  CommandFn* run;
};

constexpr std::array<CommandEntry, 2> commands = {{
    {"launch_app", launch_app},
    {"run_setup", run_setup},
}};

[[noreturn]] void fail(const std::string& report) {
  write_standard_error(report + "\n");
  std::_Exit(101);
}

boost::asio::awaitable<void> run_command(shell::Call call, CommandFn* command) {
  const auto outcome = co_await command(call.app());
  std::move(call).answer(outcome ? shell::success() : shell::failure(outcome.error()));
}

struct ConfigJob {
  ContextBuilder build;
  std::expected<shell::AppContext, std::string> result = std::unexpected("not built");
};

void build_config(ConfigJob& job) {
  try {
    job.result = job.build();
  } catch (const std::exception& e) {
    job.result = std::unexpected(std::string(e.what()));
  } catch (...) {
    job.result = std::unexpected("unknown error");
  }
}

}  // namespace

shell::AppContext build_configuration(ContextBuilder build) {
  ConfigJob job{build};
  const auto ran =
      shell::run_on_thread_with_stack(config_stack_size, [&job] { build_config(job); });
  if (!ran) fail("unable to create thread with 8MiB stack: " + ran.error());
  if (!job.result) fail("failed to create the generated configuration: " + job.result.error());
  return std::move(*job.result);
}

void fail_to_start(std::string_view description) {
  fail("eroare la pornirea aplicatiei Veltrisca: " + std::string(description));
}

bool dispatch(shell::Call call) {
  for (const auto& entry : commands) {
    if (call.command() == entry.name) {
      shell::spawn_detached(run_command(std::move(call), entry.run));
      return true;
    }
  }
  return false;
}

shell::Builder launcher_builder() {
  shell::Builder builder;
  builder.register_facility("shell", shell::ChildProcessFacility{});
  builder.register_facility("opener", shell::UrlOpener{.open_links = true});
  builder.set_dispatch(dispatch);
  return builder;
}

void start(ContextBuilder build_context, PlatformMaker make_platform) {
  shell::bench_step("main");
  auto context = build_configuration(build_context);
  shell::bench_step("configuration");
  const auto ran = shell::run(launcher_builder(), std::move(context), make_platform());
  if (!ran) fail_to_start(ran.error());
  std::exit(0);
}

}  // namespace veltrisca

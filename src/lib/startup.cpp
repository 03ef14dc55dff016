#include "lib/startup.hpp"

#include <pthread.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>

#include "lib/commands.hpp"
#include "shell/runtime.hpp"

namespace veltrisca {
namespace {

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
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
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

void* build_config(void* data) {
  auto& job = *static_cast<ConfigJob*>(data);
  try {
    job.result = job.build();
  } catch (const std::exception& e) {
    job.result = std::unexpected(std::string(e.what()));
  } catch (...) {
    job.result = std::unexpected("unknown error");
  }
  return nullptr;
}

// std::thread cannot choose a stack size, so the configuration thread is a plain pthread.
shell::AppContext build_config_on_big_stack(ContextBuilder build) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, config_stack_size);
  ConfigJob job{build};
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, build_config, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    fail("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
  pthread_join(thread, nullptr);
  if (!job.result) fail("failed to create the generated configuration: " + job.result.error());
  return std::move(*job.result);
}

}  // namespace

bool dispatch(shell::Call call) {
  for (const auto& entry : commands) {
    if (call.command() == entry.name) {
      shell::spawn_detached(run_command(std::move(call), entry.run));
      return true;
    }
  }
  return false;
}

void start(ContextBuilder build_context, PlatformMaker make_platform) {
  shell::Builder builder;
  builder.register_facility("shell", shell::ChildProcessFacility{});
  builder.register_facility("opener", shell::UrlOpener{.open_links = true});
  builder.set_dispatch(dispatch);
  auto context = build_config_on_big_stack(build_context);
  const auto ran = shell::run(std::move(builder), std::move(context), make_platform());
  if (!ran) fail("eroare la pornirea aplicatiei Veltrisca: " + ran.error());
  std::exit(0);
}

}  // namespace veltrisca

#pragma once
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace veltrisca::shell {
struct AppContext;
class Builder;
class Call;
class Platform;
}  // namespace veltrisca::shell

namespace veltrisca {

using ContextBuilder = std::expected<shell::AppContext, std::string> (*)();
using PlatformMaker = std::unique_ptr<shell::Platform> (*)();

// Assembles the application on the window shell and runs it on the platform's backend. Never
// returns: the event loop ends the process (0 when the window closes, 101 on a fatal start-up
// failure).
[[noreturn]] void start(ContextBuilder build_context, PlatformMaker make_platform);

// The facilities and the dispatch of the launcher's commands that `start` runs the shell with
// (the page scripts a backend injects depend on the facilities).
shell::Builder launcher_builder();

// Builds the configuration on a short-lived thread with a big stack; a failure ends the process
// with 101.
shell::AppContext build_configuration(ContextBuilder build);

// The fatal start-up failure: "eroare la pornirea aplicatiei Veltrisca: " and `description` on
// standard error, then exit status 101.
[[noreturn]] void fail_to_start(std::string_view description);

// Hands the launcher's own commands to tasks; every other name is not taken.
bool dispatch(shell::Call call);

}  // namespace veltrisca

#pragma once
// The launcher's own commands, as the dispatch runs them.
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace veltrisca::shell {
class AppHandle;
}

namespace veltrisca {

using CommandOutcome = std::expected<void, std::string>;
using CommandFn = boost::asio::awaitable<CommandOutcome>(shell::AppHandle app);

// Runs the installer and streams its output to the page as `setup-log` events.
boost::asio::awaitable<CommandOutcome> run_setup(shell::AppHandle app);

// Starts the web UI, waits until it accepts connections, and shows it in the window `main`.
boost::asio::awaitable<CommandOutcome> launch_app(shell::AppHandle app);

}  // namespace veltrisca

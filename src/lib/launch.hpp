#pragma once
// launch_app with its readiness constants as a parameter, so tests can shorten them.
#include <cstdint>
#include <string>

#include "lib/commands.hpp"
#include "lib/readiness.hpp"

namespace veltrisca {

std::string navigation_script(std::uint16_t port);

boost::asio::awaitable<CommandOutcome> launch_app_with(shell::AppHandle app, ReadinessWait wait);

}  // namespace veltrisca

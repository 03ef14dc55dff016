#pragma once
#include "shell/app.hpp"

namespace veltrisca {

// Assembles the application on the window shell and runs it. Never returns: the event loop
// ends the process (0 when the window closes, 101 on a fatal start-up failure).
[[noreturn]] void start();

// Hands the launcher's own commands to tasks; every other name is not taken.
bool dispatch(shell::Call call);

}  // namespace veltrisca

// The process entry: the launcher on this build's platform with the configuration built in.
#include "config/build_context.hpp"
#include "lib/startup.hpp"
#include "shell/seam/platform.hpp"

int main() { veltrisca::start(veltrisca::build_app_context, veltrisca::shell::make_platform); }

#pragma once
#include "lib/paths.hpp"
#include "shell/app.hpp"

namespace veltrisca {

// The resolvers' sources as the shell's path service and the build give them.
inline PathSources path_sources(const shell::AppHandle& app) {
  return {app.resource_dir(), app.home_dir(), VELTRISCA_PROJECT_DIR};
}

}  // namespace veltrisca

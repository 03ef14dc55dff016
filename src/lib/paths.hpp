#pragma once
// Where the companion scripts and the interpreter are. None of these fails or logs: each walks
// its sources in order and ends in a value returned untested.
#include <filesystem>
#include <optional>
#include <string>

namespace veltrisca {

// What the path service and the build give the resolvers; the environment and the settings
// file are read at call time.
struct PathSources {
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> home_dir;
  std::filesystem::path project_dir;  // build-time project folder
};

std::filesystem::path resolve_scripts_dir(const PathSources& sources);
std::string resolve_python(const PathSources& sources);           // settings file first
std::string resolve_python_fallback(const PathSources& sources);  // never reads the settings file

}  // namespace veltrisca

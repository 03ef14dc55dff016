#pragma once
// The folders the application is given by the system.
#include <filesystem>
#include <optional>

namespace veltrisca::shell {

// The folder of the running executable.
std::optional<std::filesystem::path> resource_dir();
// The user's home folder: $HOME, else the password database; on Windows the user-profile known
// folder.
std::optional<std::filesystem::path> home_dir();

}  // namespace veltrisca::shell

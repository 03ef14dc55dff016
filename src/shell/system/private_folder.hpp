#pragma once
// Folders that hold what the web view keeps of the user's pages (cookies, storage, caches):
// readable by the user who runs the launcher and nobody else.
#include <expected>
#include <filesystem>
#include <string>

namespace veltrisca::shell {

// Makes the folder `base / below` and whatever of its path is missing, each new folder private;
// the folder itself is made private even when it existed. `base` is a folder of the user's
// (a known folder), `below` the launcher's own part. POSIX: mode 0700. Windows: a protected access
// list that allows the user alone, inherited by all made inside; a folder of `below` that is a
// junction or link is refused.
std::expected<std::filesystem::path, std::string> make_private_folder(
    const std::filesystem::path& base, const std::filesystem::path& below);

#ifdef _WIN32
// The access list those folders get, in the system's text form (SDDL).
std::expected<std::wstring, std::string> private_folder_access();
#endif

}  // namespace veltrisca::shell

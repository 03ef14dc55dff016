#pragma once
// Where a bare program name is looked for on Windows: the folders of PATH, read the way cmd.exe
// reads them, minus those that would run something other than what the user installed.
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell {

// The folders of a PATH value, in order. A ';' inside quotes belongs to the folder, and the
// quotes are removed (cmd.exe's reading). Skipped: empty entries; relative ones ("bin", ".",
// "\tools", "C:tools"), which would depend on the current folder; and App Execution Alias
// folders (...\Microsoft\WindowsApps), whose python.exe and python3.exe stubs only open the
// Store.
std::vector<std::wstring> program_search_folders(std::wstring_view path);

// The file names tried in each folder, in order: "name.exe" before a bare "name", so that an
// extension-less file beside a program never shadows it; a name that already ends in ".exe" as is.
std::vector<std::wstring> program_file_names(std::wstring_view name);

}  // namespace veltrisca::shell

#include "lib/paths.hpp"

#include <array>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "shell/system/native_text.hpp"
#include "lib/settings_file.hpp"
#include "shell/system/utf8.hpp"

namespace veltrisca {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr std::array<std::string_view, 2> private_python_parts = {"python-dist", "python.exe"};
#else
// The layout of a relocatable CPython build.
constexpr std::array<std::string_view, 3> private_python_parts = {"python-dist", "bin", "python3"};
#endif

bool ends_with_separator(const fs::path::string_type& text) {
  if (text.empty()) return false;
#ifdef _WIN32
  return text.back() == L'\\' || text.back() == L'/';
#else
  return text.back() == '/';
#endif
}

// Appends as text, so a value keeps its exact spelling; path::operator/ would add no separator
// after an empty folder (or, on Windows, after a bare drive name).
fs::path join(const fs::path& folder, std::string_view name) {
  fs::path::string_type text = folder.native();
  if (!ends_with_separator(text)) text += fs::path::preferred_separator;
  text += fs::path(name).native();
  return fs::path(std::move(text));
}

fs::path join(fs::path folder, std::span<const std::string_view> names) {
  for (const auto name : names) folder = join(folder, name);
  return folder;
}

// Whatever the metadata query says, following links; every failure means absent.
bool path_exists(const fs::path& path) {
  // The system call would stop at an embedded NUL and test a shorter name.
  if (path.native().find(fs::path::value_type{}) != fs::path::string_type::npos) return false;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

}  // namespace

fs::path resolve_scripts_dir(const PathSources& sources) {
  if (const auto scripts = environment_text("VELTRISCA_SCRIPTS")) {
    const fs::path folder = path_from_utf8(*scripts);
    if (path_exists(join(folder, "wizard.py"))) return folder;
  }
  if (sources.resource_dir) {
    const fs::path bundled = join(*sources.resource_dir, "python");
    if (path_exists(join(bundled, "wizard.py"))) return bundled;
  }
  return join(sources.project_dir, "python");
}

std::string resolve_python(const PathSources& sources) {
  if (!sources.home_dir) return resolve_python_fallback(sources);
  const auto configured =
      read_settings_python(join(join(*sources.home_dir, ".veltrisca"), "env.json"));
  if (configured && path_exists(path_from_utf8(*configured))) return *configured;
  return resolve_python_fallback(sources);
}

std::string resolve_python_fallback(const PathSources& sources) {
  if (auto python = environment_text("VELTRISCA_PYTHON")) return std::move(*python);
  if (sources.resource_dir) {
    const fs::path bundled = join(*sources.resource_dir, private_python_parts);
    if (path_exists(bundled)) return path_to_text_lossy(bundled);
  }
  return "python3";
}

}  // namespace veltrisca

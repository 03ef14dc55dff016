#include "windows/program_search.hpp"

#include <algorithm>
#include <cwctype>

namespace veltrisca::shell {
namespace {

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:\..." or a UNC or device path ("\\server\share", "\\?\X:\..."): the only forms that do not
// depend on the current drive or folder.
bool fully_qualified(std::wstring_view folder) {
  if (folder.size() >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' && separator(folder[2]))
    return true;
  return folder.size() >= 3 && separator(folder[0]) && separator(folder[1]) &&
         !separator(folder[2]);
}

bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view tail) {
  if (text.size() < tail.size()) return false;
  return std::ranges::equal(text.substr(text.size() - tail.size()), tail,
                            [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

bool alias_folder(std::wstring_view folder) {
  std::wstring normal(folder);
  std::ranges::replace(normal, L'/', L'\\');
  while (normal.ends_with(L'\\')) normal.pop_back();
  return ends_with_ignoring_case(normal, L"\\Microsoft\\WindowsApps");
}

}  // namespace

std::vector<std::wstring> program_search_folders(std::wstring_view path) {
  std::vector<std::wstring> folders;
  std::wstring folder;
  bool quoted = false;
  const auto finish = [&] {
    if (fully_qualified(folder) && !alias_folder(folder)) folders.push_back(folder);
    folder.clear();
  };
  for (const wchar_t c : path) {
    if (c == L'"') {
      quoted = !quoted;
    } else if (c == L';' && !quoted) {
      finish();
    } else {
      folder += c;
    }
  }
  finish();
  return folders;
}

std::vector<std::wstring> program_file_names(std::wstring_view name) {
  if (ends_with_ignoring_case(name, L".exe")) return {std::wstring(name)};
  return {std::wstring(name) + L".exe", std::wstring(name)};
}

}  // namespace veltrisca::shell

#include "windows/webview2_overrides.hpp"

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "shell/seam/developer_build.hpp"

namespace veltrisca::shell {
namespace {

bool same_letters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

// Written once by the process entry, before any other thread exists; read-only afterwards.
std::vector<wchar_t>& kept_block() {
  static std::vector<wchar_t> block;
  return block;
}

}  // namespace

bool is_webview2_override(std::wstring_view name, bool keep_browser_folder) {
  constexpr std::wstring_view prefix = L"WEBVIEW2_";
  if (name.size() < prefix.size() || !same_letters(name.substr(0, prefix.size()), prefix))
    return false;
  return !(keep_browser_folder && same_letters(name, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"));
}

void withhold_webview2_overrides() {
  wchar_t* const raw = ::GetEnvironmentStringsW();
  if (raw == nullptr) return;
  // "NAME=value\0NAME=value\0\0"; the hidden per-drive entries ("=C:=C:\x") start with '='.
  std::vector<std::wstring> names;
  const wchar_t* entry = raw;
  for (; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
    const std::wstring_view text(entry);
    const auto equals = text.find(L'=', 1);
    const std::wstring_view name = text.substr(0, equals);
    if (is_webview2_override(name, developer_build)) names.emplace_back(name);
  }
  if (!names.empty()) kept_block().assign(static_cast<const wchar_t*>(raw), entry + 1);
  ::FreeEnvironmentStringsW(raw);
  for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
}

const wchar_t* child_environment() {
  return kept_block().empty() ? nullptr : kept_block().data();
}

}  // namespace veltrisca::shell

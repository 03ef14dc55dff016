#include "shell/system/path_service.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace veltrisca::shell {

std::optional<std::filesystem::path> resource_dir() {
  // Grown until the whole name fits: a long path (\\?\ form) may exceed MAX_PATH.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() >= 32768) return std::nullopt;
    name.resize(name.size() * 2);
  }
  const std::filesystem::path exe(name);
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> home_dir() {
  wchar_t* profile = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &profile);
  std::optional<std::filesystem::path> home;
  if (SUCCEEDED(result) && profile != nullptr && *profile != L'\0') home.emplace(profile);
  ::CoTaskMemFree(profile);
  return home;
}

}  // namespace veltrisca::shell

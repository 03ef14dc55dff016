#include "shell/private_folder.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <vector>

#include "shell/native_text.hpp"
#include "shell/system_message.hpp"
#include "windows/unique_handle.hpp"

namespace veltrisca::shell {
namespace {

namespace fs = std::filesystem;

std::string last_error() { return system_message(static_cast<int>(::GetLastError())); }

// A security descriptor the system allocated (LocalAlloc).
struct LocalDescriptor {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  LocalDescriptor() = default;
  LocalDescriptor(const LocalDescriptor&) = delete;
  LocalDescriptor& operator=(const LocalDescriptor&) = delete;
  ~LocalDescriptor() { ::LocalFree(descriptor); }
};

// The folder's access list as text, or nothing when it cannot be read.
std::wstring access_of(const fs::path& folder) {
  LocalDescriptor current;
  PACL list = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &current.descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          current.descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  std::wstring access(text);
  ::LocalFree(text);
  return access;
}

}  // namespace

std::expected<std::wstring, std::string> private_folder_access() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
    return std::unexpected("cannot read the user's token: " + last_error());
  const windows::UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::byte> user(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
    return std::unexpected("cannot read the user's token: " + last_error());
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
    return std::unexpected("cannot name the user: " + last_error());
  // Protected (P): nothing the parent allows (the profile's administrators, SYSTEM) is
  // inherited. One entry: the user may do all (FA), passed on to files and folders (OICI).
  std::wstring access = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
  ::LocalFree(sid);
  return access;
}

std::expected<fs::path, std::string> make_private_folder(const fs::path& folder) {
  const auto access = private_folder_access();
  if (!access) return std::unexpected(access.error());
  LocalDescriptor ours;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(access->c_str(), SDDL_REVISION_1,
                                                              &ours.descriptor, nullptr))
    return std::unexpected("cannot make an access list: " + last_error());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, ours.descriptor, FALSE};

  // The missing part of the path, made from the top down.
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !fs::exists(at, error) && !error && at != at.parent_path();
       at = at.parent_path())
    missing.push_back(at);
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (::CreateDirectoryW(made->c_str(), &attributes)) continue;
    const DWORD failed = ::GetLastError();
    if (failed != ERROR_ALREADY_EXISTS)
      return std::unexpected("cannot make " + native_to_utf8_lossy(made->native()) + ": " +
                             system_message(static_cast<int>(failed)));
  }
  const std::string name = native_to_utf8_lossy(folder.native());
  if (!fs::is_directory(folder, error)) return std::unexpected("cannot make " + name + ": not a folder");

  // Setting it walks everything inside (the web view's caches): only when it is not ours yet.
  if (access_of(folder) == *access) return folder;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ::GetSecurityDescriptorDacl(ours.descriptor, &present, &list, &defaulted);
  const DWORD set = ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list,
      nullptr);
  if (set != ERROR_SUCCESS)
    return std::unexpected("cannot protect " + name + ": " + system_message(static_cast<int>(set)));
  return folder;
}

}  // namespace veltrisca::shell

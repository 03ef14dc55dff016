#include "shell/system/private_folder.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "shell/system/native_text.hpp"
#include "shell/system/system_message.hpp"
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
std::wstring access_of(HANDLE folder) {
  LocalDescriptor current;
  PACL list = nullptr;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                        nullptr, &current.descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          current.descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  std::wstring access(text);
  ::LocalFree(text);
  return access;
}

// What is wrong with `attributes` for one of our folders, or nothing. A reparse point (a junction,
// a link) would hand our access list, set by a launcher that may run elevated, to whatever it
// points to.
std::optional<std::string> unfit(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a junction or link is in its place";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "not a folder";
  return std::nullopt;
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

std::expected<fs::path, std::string> make_private_folder(const fs::path& base,
                                                        const fs::path& below) {
  const auto access = private_folder_access();
  if (!access) return std::unexpected(access.error());
  LocalDescriptor ours;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(access->c_str(), SDDL_REVISION_1,
                                                              &ours.descriptor, nullptr))
    return std::unexpected("cannot make an access list: " + last_error());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, ours.descriptor, FALSE};

  // Each of our folders in turn, made when missing, refused when it is not a plain folder. The
  // base (a known folder: a moved profile may itself be a junction) is the user's choice.
  fs::path folder = base;
  for (const auto& part : below) {
    folder /= part;
    const std::string name = native_to_utf8_lossy(folder.native());
    if (!::CreateDirectoryW(folder.c_str(), &attributes) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return std::unexpected("cannot make " + name + ": " + last_error());
    const DWORD found = ::GetFileAttributesW(folder.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return std::unexpected("cannot make " + name + ": " + last_error());
    if (const auto wrong = unfit(found)) return std::unexpected("cannot make " + name + ": " + *wrong);
  }
  const std::string name = native_to_utf8_lossy(folder.native());

  // The list is set through a handle of the folder itself, opened without following a reparse
  // point, and checked again there: one put in its place since is refused, not followed.
  const windows::UniqueHandle handle(::CreateFileW(
      folder.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return std::unexpected("cannot protect " + name + ": " + last_error());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.get(), &information))
    return std::unexpected("cannot protect " + name + ": " + last_error());
  if (const auto wrong = unfit(information.dwFileAttributes))
    return std::unexpected("cannot protect " + name + ": " + *wrong);

  // Setting it walks everything inside (the web view's caches): only when it is not ours yet.
  if (access_of(handle.get()) == *access) return folder;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ::GetSecurityDescriptorDacl(ours.descriptor, &present, &list, &defaulted);
  const DWORD set = ::SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, list, nullptr);
  if (set != ERROR_SUCCESS)
    return std::unexpected("cannot protect " + name + ": " + system_message(static_cast<int>(set)));
  return folder;
}

}  // namespace veltrisca::shell

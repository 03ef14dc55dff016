#include "shell/system/private_folder.hpp"

#include <windows.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_programs.hpp"

namespace {

namespace fs = std::filesystem;
using veltrisca::shell::make_private_folder;

// The SID of the user running the tests, as text ("S-1-5-21-...").
std::wstring current_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::byte> user(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  std::wstring sid = text ? text : L"";
  ::LocalFree(text);
  return sid;
}

// Wine 8 keeps no access lists on files (it maps them to mode bits), so what the folders hold
// is checked on real Windows (docs/windows-checklist.md); here, the list that is asked for.
TEST(PrivateFolderWindows, TheAccessListAllowsTheUserAloneProtectedFromTheParentsAndInherited) {
  const auto access = veltrisca::shell::private_folder_access();
  ASSERT_TRUE(access) << access.error();
  EXPECT_EQ(*access, L"D:P(A;OICI;FA;;;" + current_user() + L")");
}

TEST(PrivateFolderWindows, MakesWhatIsMissingAndTakesAFolderThatExists) {
  const child_test::TempDir dir("private");
  const fs::path below = fs::path("ro.veltrisca.launcher") / "WebView2";
  const fs::path folder = dir.path() / below;
  for (int run = 0; run < 2; ++run) {  // the second finds it made
    const auto made = make_private_folder(dir.path(), below);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, folder);
    EXPECT_TRUE(fs::is_directory(folder));
  }
  std::ofstream(folder / "Cookies") << "x";
  EXPECT_TRUE(make_private_folder(dir.path(), below));
  EXPECT_TRUE(fs::exists(folder / "Cookies"));
}

TEST(PrivateFolderWindows, APathThroughAFileIsAnErrorNamingIt) {
  const child_test::TempDir dir("private");
  std::ofstream(dir.path() / "file") << "x";
  for (const fs::path& below : {fs::path("file"), fs::path("file") / "WebView2"}) {
    const auto made = make_private_folder(dir.path(), below);
    ASSERT_FALSE(made) << below.string();
    EXPECT_NE(made.error().find("file"), std::string::npos) << made.error();
  }
}

// A junction (a mount point) at `link` to the folder `target`, as `mklink /J` makes it.
bool make_junction(const fs::path& link, const fs::path& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring(), print = target.wstring();
  // REPARSE_DATA_BUFFER's mount-point form: tag, sizes, then both names, each ending in a NUL.
  const auto bytes = [](const std::wstring& text) { return static_cast<WORD>(text.size() * 2); };
  std::vector<std::byte> data(8 + 8 + bytes(substitute) + 2 + bytes(print) + 2);
  const WORD header[] = {0, bytes(substitute), static_cast<WORD>(bytes(substitute) + 2), bytes(print)};
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD length = static_cast<WORD>(data.size() - 8);
  std::memcpy(data.data(), &tag, 4);
  std::memcpy(data.data() + 4, &length, 2);
  std::memcpy(data.data() + 8, header, sizeof header);
  std::memcpy(data.data() + 16, substitute.data(), bytes(substitute));
  std::memcpy(data.data() + 16 + bytes(substitute) + 2, print.data(), bytes(print));
  DWORD returned = 0;
  const bool made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

// Folders with junctions where ours go: local-middle/ro.veltrisca.launcher -> elsewhere,
// local-last/ro.veltrisca.launcher/WebView2 -> elsewhere/WebView2, moved -> elsewhere-moved.
// Wine makes no junctions (and its CreateSymbolicLinkW makes nothing) but shows a Unix symbolic
// link as a reparse point: there the build's links of the same layout stand in.
fs::path planted_junctions(const fs::path& dir) {
  fs::create_directories(dir / "elsewhere" / "WebView2");
  fs::create_directories(dir / "elsewhere-moved");
  fs::create_directories(dir / "local-middle");
  fs::create_directories(dir / "local-last" / "ro.veltrisca.launcher");
  if (!make_junction(dir / "local-middle" / "ro.veltrisca.launcher", dir / "elsewhere"))
    return fs::path(L"Z:" + fs::path(VELTRISCA_LINK_FIXTURE).wstring());
  EXPECT_TRUE(make_junction(dir / "local-last" / "ro.veltrisca.launcher" / "WebView2",
                            dir / "elsewhere" / "WebView2"));
  EXPECT_TRUE(make_junction(dir / "moved", dir / "elsewhere-moved"));
  return dir;
}

// A junction planted where the launcher makes or takes a folder would have it set its access list
// on whatever the junction points to (with an elevated launcher: any folder of the system). The
// known folder above may be one itself (a moved profile) and is taken.
TEST(PrivateFolderWindows, AJunctionAmongOurFoldersIsRefusedNotFollowed) {
  const child_test::TempDir dir("private");
  const fs::path root = planted_junctions(dir.path());
  const fs::path below = fs::path("ro.veltrisca.launcher") / "WebView2";
  for (const auto& [base, junction] : {std::pair{"local-middle", "ro.veltrisca.launcher"},
                                       std::pair{"local-last", "WebView2"}}) {
    ASSERT_TRUE(fs::is_directory(root / base / below)) << base;  // it leads on
    const auto made = make_private_folder(root / base, below);
    ASSERT_FALSE(made) << base;
    EXPECT_NE(made.error().find("junction"), std::string::npos) << made.error();
    EXPECT_NE(made.error().find(junction), std::string::npos) << made.error();
  }
  const auto made = make_private_folder(root / "moved", below);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_directory(root / "elsewhere-moved" / below));
  fs::remove_all(root / "elsewhere-moved" / "ro.veltrisca.launcher");
  // The temporary folder goes with the junctions, not through them.
  for (const auto& link : {root / "local-middle" / "ro.veltrisca.launcher",
                           root / "local-last" / below, root / "moved"})
    if (root == dir.path()) ::RemoveDirectoryW(link.c_str());
}

}  // namespace

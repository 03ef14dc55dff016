#include "shell/private_folder.hpp"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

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
// is checked on real Windows (docs/windows.md); here, the list that is asked for.
TEST(PrivateFolderWindows, TheAccessListAllowsTheUserAloneProtectedFromTheParentsAndInherited) {
  const auto access = veltrisca::shell::private_folder_access();
  ASSERT_TRUE(access) << access.error();
  EXPECT_EQ(*access, L"D:P(A;OICI;FA;;;" + current_user() + L")");
}

TEST(PrivateFolderWindows, MakesWhatIsMissingAndTakesAFolderThatExists) {
  const child_test::TempDir dir("private");
  const fs::path folder = dir.path() / "ro.veltrisca.launcher" / "WebView2";
  for (int run = 0; run < 2; ++run) {  // the second finds it made
    const auto made = make_private_folder(folder);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, folder);
    EXPECT_TRUE(fs::is_directory(folder));
  }
  std::ofstream(folder / "Cookies") << "x";
  EXPECT_TRUE(make_private_folder(folder));
  EXPECT_TRUE(fs::exists(folder / "Cookies"));
}

TEST(PrivateFolderWindows, APathThroughAFileIsAnErrorNamingIt) {
  const child_test::TempDir dir("private");
  std::ofstream(dir.path() / "file") << "x";
  for (const fs::path& folder : {dir.path() / "file", dir.path() / "file" / "WebView2"}) {
    const auto made = make_private_folder(folder);
    ASSERT_FALSE(made) << folder.string();
    EXPECT_NE(made.error().find("file"), std::string::npos) << made.error();
  }
}

}  // namespace

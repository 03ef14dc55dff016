// How a bare program name is looked for on Windows: the folders taken from PATH and the names
// tried in each. The search itself, with real files, is in child_process_win_test.cpp.
#include "windows/program_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veltrisca::shell::program_file_names;
using veltrisca::shell::program_search_folders;
using Folders = std::vector<std::wstring>;

TEST(ProgramSearch, FoldersAreTheAbsoluteUnquotedPathEntriesWithoutAliasStubs) {
  struct Row {
    const wchar_t* path;
    Folders folders;
  };
  const Row rows[] = {
      {L"", {}},
      {L"C:\\a;D:\\b\\", {L"C:\\a", L"D:\\b\\"}},
      {L"C:/forward/slashes", {L"C:/forward/slashes"}},
      {L";;C:\\a;;", {L"C:\\a"}},                                  // empty entries
      {L"\"C:\\Program Files\\Python\";C:\\b", {L"C:\\Program Files\\Python", L"C:\\b"}},
      {L"\"C:\\with;semicolon\";C:\\b", {L"C:\\with;semicolon", L"C:\\b"}},
      {L"C:\\\"partly quoted\"\\bin", {L"C:\\partly quoted\\bin"}},
      {L"\"C:\\never closed;C:\\b", {L"C:\\never closed;C:\\b"}},  // as cmd.exe reads it
      {L"\\\\server\\share\\bin;\\\\?\\C:\\long", {L"\\\\server\\share\\bin", L"\\\\?\\C:\\long"}},
      // Relative: the current folder, a folder under it, the current drive's root, a drive's
      // current folder, an unexpanded variable, a lone or triple backslash.
      {L".;..;bin;.\\bin;\\tools;C:tools;C:;%LOCALAPPDATA%\\x;\\\\;\\\\\\x;C:\\kept", {L"C:\\kept"}},
      // App Execution Aliases, however spelled; other folders named WindowsApps are kept.
      {L"C:\\Users\\ana\\AppData\\Local\\Microsoft\\WindowsApps;C:\\b", {L"C:\\b"}},
      {L"c:\\users\\ana\\appdata\\local\\microsoft\\windowsapps\\\\;C:\\b", {L"C:\\b"}},
      {L"\"C:/Users/ana/AppData/Local/Microsoft/WindowsApps/\";C:\\b", {L"C:\\b"}},
      {L"C:\\Program Files\\WindowsApps;C:\\Microsoft\\WindowsApps2",
       {L"C:\\Program Files\\WindowsApps", L"C:\\Microsoft\\WindowsApps2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.path)));
    EXPECT_EQ(program_search_folders(row.path), row.folders);
  }
}

TEST(ProgramSearch, ExeIsTriedBeforeTheBareName) {
  struct Row {
    const wchar_t* name;
    Folders names;
  };
  const Row rows[] = {
      {L"python3", {L"python3.exe", L"python3"}},
      {L"python3.11", {L"python3.11.exe", L"python3.11"}},
      {L"python.exe", {L"python.exe"}},
      {L"PYTHON.EXE", {L"PYTHON.EXE"}},
      {L"tool.exe.bak", {L"tool.exe.bak.exe", L"tool.exe.bak"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
    EXPECT_EQ(program_file_names(row.name), row.names);
  }
}

}  // namespace

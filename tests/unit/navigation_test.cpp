#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace {

using namespace veltrisca::shell;

TEST(Navigation, TheEmbeddedPageLoadsOnlyThroughTheStartUpLoad) {
  const struct {
    NavigationCause cause;
    std::string url;
    bool main_frame;
    Verdict verdict;
  } rows[] = {
      {NavigationCause::shell_start_up, "veltrisca://localhost/index.html", true, Verdict::allow},
      {NavigationCause::shell_start_up, "veltrisca://localhost/index.html", false, Verdict::refuse},
      {NavigationCause::link, "veltrisca://localhost/index.html", true, Verdict::refuse},
      {NavigationCause::other, "veltrisca://localhost/", true, Verdict::refuse},  // script, redirect
      {NavigationCause::form, "veltrisca://localhost/", true, Verdict::refuse},
      {NavigationCause::back_forward, "veltrisca://localhost/index.html", true, Verdict::refuse},
      {NavigationCause::reload, "veltrisca://localhost/index.html", true, Verdict::refuse},
      {NavigationCause::link, "veltrisca://elsewhere/x", true, Verdict::refuse},  // any host
      {NavigationCause::link, "VELTRISCA://localhost/", true, Verdict::allow},  // not our scheme
      {NavigationCause::other, "http://localhost:7860", true, Verdict::allow},
      {NavigationCause::back_forward, "http://localhost:7860/", true, Verdict::allow},
      {NavigationCause::file_drop, "file:///home/u/evil.html", true, Verdict::refuse},
      {NavigationCause::link, "file:///home/u/page.html", true, Verdict::allow},
  };
  for (const auto& row : rows)
    EXPECT_EQ(decide_navigation({row.cause, row.url, row.main_frame}), row.verdict) << row.url;
  EXPECT_EQ(decide_new_window("https://example.org/"), Verdict::refuse);
  EXPECT_EQ(decide_close(CloseRequester::page), Verdict::refuse);
  EXPECT_EQ(decide_close(CloseRequester::user), Verdict::allow);
}

TEST(Navigation, DownloadNamesLoseFolderPartsAndLeadingDots) {
  const std::pair<std::string, std::string> rows[] = {
      {"report.pdf", "report.pdf"},
      {".bash_profile", "bash_profile"},
      {"../../.config/autostart/evil.desktop", "evil.desktop"},
      {"..\\..\\evil.bat", "evil.bat"},
      {"...", "descarcare"},
      {"", "descarcare"},
      {"dir/", "descarcare"},
      {"a\nb\x7f.txt", "ab.txt"},
      {"fișier.txt", "fișier.txt"},
  };
  for (const auto& [suggested, cleaned] : rows) EXPECT_EQ(clean_download_name(suggested), cleaned);
  EXPECT_EQ(decide_download("https://example.org/x"), Verdict::ask_user);
}

TEST(Navigation, OnlyCaptureDevicesAreAskedForAndTheContextMenuLosesItsWayAround) {
  EXPECT_EQ(decide_permission(PermissionKind::camera), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::microphone), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::screen), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::geolocation), Verdict::refuse);
  EXPECT_EQ(decide_permission(PermissionKind::notifications), Verdict::refuse);
  EXPECT_EQ(decide_permission(PermissionKind::other), Verdict::refuse);
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::download, true));
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::new_window, true));
  EXPECT_TRUE(keep_context_menu_entry(ContextMenuEntry::inspector, true));
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::inspector, false));
  EXPECT_TRUE(keep_context_menu_entry(ContextMenuEntry::other, false));
}

}  // namespace

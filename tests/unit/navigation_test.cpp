/*
 * Checks what the shell decides about navigations, new windows, closing, downloads, questions,
 * permissions and context menu entries, and the texts it shows for a failed download or a dead
 * page. The functions under test are called directly with plain values and answer with a verdict,
 * a flag, a name or a text, so no web view or window is set up here. Larger sets of inputs sit in
 * local tables walked by one loop, with single expectations beside them. The tests share no
 * fixture and prepare nothing for one another.
 */
#include "shell/pages/navigation.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "shell/pages/crash_notice.hpp"
#include "shell/pages/download_failure.hpp"

namespace {

using namespace veltrisca::shell;

TEST(Navigation, TheEmbeddedPageLoadsOnlyThroughTheStartUpLoad) {
  const struct {
    NavigationCause cause;
    std::string url;
    Verdict verdict;
  } rows[] = {
      {NavigationCause::shell_start_up, "veltrisca://localhost/index.html", Verdict::allow},
      {NavigationCause::link, "veltrisca://localhost/index.html", Verdict::refuse},
      {NavigationCause::other, "veltrisca://localhost/", Verdict::refuse},  // script, redirect
      {NavigationCause::form, "veltrisca://localhost/", Verdict::refuse},
      {NavigationCause::back_forward, "veltrisca://localhost/index.html", Verdict::refuse},
      {NavigationCause::reload, "veltrisca://localhost/index.html", Verdict::refuse},
      {NavigationCause::link, "veltrisca://elsewhere/x", Verdict::refuse},  // any host
      // Schemes are case-insensitive: an engine would read this one as ours.
      {NavigationCause::link, "VELTRISCA://localhost/", Verdict::refuse},
      {NavigationCause::other, "http://localhost:7860", Verdict::allow},
      {NavigationCause::back_forward, "http://localhost:7860/", Verdict::allow},
      {NavigationCause::file_drop, "file:///home/u/evil.html", Verdict::refuse},
      {NavigationCause::file_drop, "http://example.org/", Verdict::refuse},  // a dropped link
      // No file: address in any spelling, however it comes (a drop the engine re-spelled).
      {NavigationCause::link, "file:///home/u/page.html", Verdict::refuse},
      {NavigationCause::other, "file://localhost/home/u/my page.html", Verdict::refuse},
      {NavigationCause::other, "FILE:/home/u/x.html", Verdict::refuse},
      {NavigationCause::link, "filesystem:http://x/y", Verdict::refuse},  // not shown either
      // Addresses the engine would hand to another program.
      {NavigationCause::link, "mailto:a@example.org", Verdict::refuse},
      {NavigationCause::other, "ms-settings:privacy", Verdict::refuse},
  };
  for (const auto& row : rows)
    EXPECT_EQ(decide_navigation({row.cause, row.url}), row.verdict) << row.url;
  EXPECT_EQ(decide_new_window("https://example.org/"), Verdict::refuse);
  // Closing turns on who asks, so a caller has to report the requester truthfully: a page's
  // request passed on as the user's would be allowed.
  EXPECT_EQ(decide_close(CloseRequester::page), Verdict::refuse);
  EXPECT_EQ(decide_close(CloseRequester::user), Verdict::allow);
}

// Being shown is not leave to load. Our own index.html counts as shown here, yet decide_navigation
// refuses it to a link.
TEST(Navigation, OnlyTheWebsSchemesTheEnginesOwnAndOursAreShown) {
  const struct {
    std::string_view url;
    bool shown;
  } rows[] = {
      {"http://127.0.0.1:7860/", true},      {"https://example.com/", true},
      {"HTTPS://example.com/", true},        {"about:blank", true},
      {"data:text/html,x", true},            {"blob:https://example.com/1-2", true},
      {"javascript:void(0)", true},          {"veltrisca://localhost/index.html", true},
      {"file:///C:/windows/win.ini", false}, {"mailto:a@example.org", false},
      {"ms-settings:privacy", false},        {"search-ms:query=x", false},
      {"calculator:", false},                {"no-scheme", false},
      {"", false},                           {"httpx://example.com/", false},
      {"view-source:https://example.com/", false}, {"ftp://example.com/", false},
  };
  // The scheme has to match whole and in any case: HTTPS passes, while httpx fails although it
  // begins with http. Without a colon there is no scheme, so "no-scheme" and the empty address
  // give false.
  for (const auto& row : rows) EXPECT_EQ(shown_in_the_window(row.url), row.shown) << row.url;
}

TEST(DownloadFailure, EveryStopButACancelIsToldWithItsReason) {
  const struct {
    DownloadStop why;
    // An empty optional means no notice at all, which is not the same as a notice with empty text.
    std::optional<std::string_view> text;
  } rows[] = {
      {DownloadStop::cancelled, std::nullopt},
      {DownloadStop::network, "Conexiunea s-a intrerupt inainte de sfarsitul fisierului."},
      {DownloadStop::destination, "Fisierul nu a putut fi scris in locul ales."},
      {DownloadStop::server, "Serverul nu a trimis fisierul."},
      {DownloadStop::other, "Fisierul nu a fost descarcat."},
  };
  for (const auto& row : rows) {
    const auto notice = download_failure_notice(row.why);
    // ASSERT leaves the test on a mismatch. Past it both optionals are set or both empty, so the
    // continue below also guards the dereference of row.text.
    ASSERT_EQ(notice.has_value(), row.text.has_value()) << static_cast<int>(row.why);
    if (!notice) continue;
    EXPECT_EQ(notice->title, "Descarcarea a esuat");
    EXPECT_EQ(notice->text, *row.text);
  }
}

TEST(Navigation, DownloadNamesLoseFolderPartsAndLeadingDots) {
  // Both slash and backslash end a folder part. When nothing is left, as with "dir/" (no text
  // after the last separator) or "..." (only dots), the fixed name "descarcare" stands in, so the
  // result is not empty.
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
      // Characters that change how a name reads without showing: a right-to-left override makes
      // this read "Facturahs.pdf".
      {"Factura\u202Efdp.sh", "Facturafdp.sh"},
      {"a\u2066b\u2067c\u2068d\u2069e\u200Bf\u200Fg\uFEFFh\u00ADi.txt", "abcdefghi.txt"},
      {"x\xC2\x85y\u2028z.txt", "xyz.txt"},  // a C1 control, a line separator
      {"\u202E.bashrc", "bashrc"},              // hidden first, then the leading dot
      {"bad\xFF\xC0\x80utf8.txt", "badutf8.txt"},  // not text: dropped
  };
  for (const auto& [suggested, cleaned] : rows) EXPECT_EQ(clean_download_name(suggested), cleaned);
  // At most 255 bytes, cut between characters, the extension kept.
  const std::string long_name = std::string(300, 'a') + "\u0219.pdf";
  // The input is 300 + 2 + 4 = 306 bytes. Keeping the four of ".pdf" leaves 255 - 4 = 251 for the
  // stem, so the cut falls among the a's and the two-byte character goes with the rest.
  const std::string cut = clean_download_name(long_name);
  EXPECT_EQ(cut.size(), max_download_name_bytes);
  EXPECT_EQ(cut, std::string(251, 'a') + ".pdf");
  // Here the limit falls inside a character. The stem may take 251 bytes and 230 are single-byte
  // letters; the 21 left hold ten two-byte characters with one byte over, so the name ends up at
  // 254 bytes.
  const std::string wide = clean_download_name(std::string(200, 'b') + std::string(30, 'x') +
                                               "\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219\u0219.txt");
  // An upper bound, not equality, because backing off to a whole character can leave a byte
  // unused.
  EXPECT_LE(wide.size(), max_download_name_bytes);
  EXPECT_TRUE(wide.ends_with("\u0219.txt")) << wide;  // whole characters only
  // With no extension to keep, the stem may fill the whole limit.
  EXPECT_EQ(clean_download_name(std::string(400, 'c')).size(), max_download_name_bytes);
  EXPECT_EQ(decide_download("https://example.org/x"), Verdict::ask_user);
}

// The first argument tells whether a question is already open; true refuses even a page that has a
// good origin. The origin arrives as text, so both the empty string and the word "null" have to be
// caught as pages that cannot be named.
TEST(Navigation, OneQuestionAtATimeAndOnlyForAPageThatCanBeNamed) {
  EXPECT_EQ(decide_question(false, "https://example.org"), Verdict::ask_user);
  EXPECT_EQ(decide_question(true, "https://example.org"), Verdict::refuse);
  EXPECT_EQ(decide_question(false, ""), Verdict::refuse);
  EXPECT_EQ(decide_question(false, "null"), Verdict::refuse);  // an opaque origin
}

TEST(Navigation, OnlyCaptureDevicesAreAskedForAndTheContextMenuLosesItsWayAround) {
  EXPECT_EQ(decide_permission(PermissionKind::camera), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::microphone), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::screen), Verdict::ask_user);
  EXPECT_EQ(decide_permission(PermissionKind::geolocation), Verdict::refuse);
  EXPECT_EQ(decide_permission(PermissionKind::notifications), Verdict::refuse);
  EXPECT_EQ(decide_permission(PermissionKind::other), Verdict::refuse);
  // The flag is set against the expected answer where it should not matter: download and
  // new_window go even with true, and other stays even with false. Only for inspector do the two
  // values give different results.
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::download, true));
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::new_window, true));
  EXPECT_TRUE(keep_context_menu_entry(ContextMenuEntry::inspector, true));
  EXPECT_FALSE(keep_context_menu_entry(ContextMenuEntry::inspector, false));
  EXPECT_TRUE(keep_context_menu_entry(ContextMenuEntry::other, false));
}

// The notice shown in place of a page whose process died: what the user can do, and nothing of
// the dead page's address that could break out of the link or the text.
TEST(CrashNotice, SaysWhatToDoAndEscapesTheAddress) {
  const auto wizard = crash_notice_html("veltrisca://localhost/index.html");
  EXPECT_NE(wizard.find("porneste din nou Veltrisca"), std::string::npos);
  EXPECT_EQ(wizard.find("<a "), std::string::npos);  // our page cannot be loaded again

  const auto web = crash_notice_html("http://localhost:7860/?q=\"><script>alert(1)</script>");
  // The quote in the address would end the href attribute and the angle bracket would open a tag,
  // so both must come out as entities. The http prefix stays as it is, which keeps the link
  // usable.
  EXPECT_NE(web.find("<a href=\"http://localhost:7860/?q=&quot;&gt;&lt;script&gt;"), std::string::npos)
      << web;
  EXPECT_EQ(web.find("<script>"), std::string::npos);

  for (const char* other : {"javascript:alert(1)", "about:blank", "data:text/html,x", ""}) {
    const auto notice = crash_notice_html(other);
    EXPECT_EQ(notice.find("<a "), std::string::npos) << other;  // no link to anything but the web
    // Searching for an empty string succeeds at position 0, which would fail the empty row
    // whatever the notice says. That row looks for a control byte instead.
    EXPECT_EQ(notice.find(other[0] ? other : "\x01"), std::string::npos) << other;
  }
}

}  // namespace

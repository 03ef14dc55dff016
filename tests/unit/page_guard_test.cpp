// The page guard of a web view, fed the facts a backend reports.
#include "shell/pages/page_guard.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

#include "config/build_context.hpp"
#include "shell/pages/data_folders.hpp"
#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace veltrisca::shell;
using nlohmann::json;
using veltrisca::test::FakePlatform;
using veltrisca::test::ProcessEnded;
using namespace std::chrono_literals;

class Guard : public testing::Test {
 protected:
  Guard() {
    auto platform = std::make_unique<FakePlatform>();
    fake = platform.get();
    fake->folders[KnownFolder::download] = "/home/u/Descarcari";
    state = std::make_shared<detail::AppState>(std::move(*veltrisca::build_app_context()),
                                               std::move(platform));
    veltrisca::test::add_window(state, "main");
    guard = &open_page_guard(state, "main");
    for (const char* event : {"drag-enter", "drag-over", "drag-drop", "drag-leave"})
      state->listeners.add(event, "main", 1);
  }

  std::vector<std::pair<std::string, json>> events() {
    fake->run_posted();
    return fake->take_events();
  }


  void show(std::string_view uri, std::string origin) {
    guard->load_started();
    guard->committed(uri, std::move(origin));
  }

  FakePlatform* fake;
  std::shared_ptr<detail::AppState> state;
  PageGuard* guard;
  const Clock::time_point t0 = Clock::now();
};

TEST_F(Guard, OurPageShowsOnlyThroughTheStartUpLoadAndKeepsItsRightsWhileCommitted) {
  const std::string start = guard->start_up_load("index.html");
  EXPECT_EQ(start, "veltrisca://localhost/index.html");
  const auto first = guard->navigation_requested(NavigationCause::other, start, t0);
  EXPECT_EQ(first.verdict, Verdict::allow);
  EXPECT_TRUE(first.shell_page);
  // Once the start-up load is decided, nothing brings our page back.
  for (const auto cause : {NavigationCause::other, NavigationCause::reload, NavigationCause::link})
    EXPECT_EQ(guard->navigation_requested(cause, start, t0).verdict, Verdict::refuse);
  const auto web_ui = guard->navigation_requested(NavigationCause::other, "http://127.0.0.1:7860/", t0);
  EXPECT_EQ(web_ui.verdict, Verdict::allow);
  EXPECT_FALSE(web_ui.shell_page);
  EXPECT_EQ(guard->new_window_requested("https://example.org/"), Verdict::refuse);

  guard->committed(start, "");
  EXPECT_EQ(guard->caller().origin, OriginKind::local);
  EXPECT_EQ(guard->caller().url, start);
  guard->load_started();  // the old page may still post until the next commit
  EXPECT_EQ(guard->caller().origin, OriginKind::remote);
  EXPECT_EQ(guard->caller().url, "");
  guard->committed("veltrisca://localhost.evil/x", "");
  EXPECT_EQ(guard->caller().origin, OriginKind::remote);
  // A page whose process died has no rights; the notice shown instead names it.
  show(start, "");
  EXPECT_NE(guard->page_process_ended().find("Pagina de instalare s-a oprit"), std::string::npos);
  EXPECT_EQ(guard->caller().origin, OriginKind::remote);
}

TEST_F(Guard, OnlyOurCommittedPageNamedAsTheSenderReachesNativeCode) {
  const std::string ours = guard->start_up_load("index.html");
  const struct {
    std::string_view committed;  // empty: between documents (a load started, none committed)
    std::optional<std::string_view> sender;
    bool reaches;
  } rows[] = {
      {ours, std::nullopt, true},  // an engine that names no sender
      {ours, "veltrisca://localhost/index.html", true},
      {ours, "veltrisca://localhost/", true},
      {ours, "https://evil.example/", false},
      {ours, "veltrisca://localhost.example.com/index.html", false},
      {ours, "about:blank", false},
      {"http://127.0.0.1:7860/", std::nullopt, false},
      // A message racing a navigation still names our page as its sender.
      {"http://127.0.0.1:7860/", "veltrisca://localhost/index.html", false},
      {"", "veltrisca://localhost/index.html", false},
      {"", std::nullopt, false},
      {"veltrisca://localhost.evil/x", "veltrisca://localhost.evil/x", false},
  };
  for (const auto& row : rows) {
    guard->load_started();
    if (!row.committed.empty()) guard->committed(row.committed, "");
    const auto caller = guard->native_caller(row.sender);
    ASSERT_EQ(caller.has_value(), row.reaches) << row.committed << " " << row.sender.value_or("-");
    if (!caller) continue;
    EXPECT_EQ(caller->origin, OriginKind::local);
    EXPECT_EQ(caller->url, row.sender.value_or(row.committed));
    EXPECT_EQ(caller->window_label, "main");
  }
}

TEST_F(Guard, TheWebViewsDataIsKeptInPrivateFoldersOfTheApplication) {
  const auto home = std::filesystem::path(testing::TempDir()) / "data-folders";
  std::filesystem::remove_all(home);
  // Known folders exist: only what is below them is the launcher's to make.
  for (const char* known : {"data", "cache"}) std::filesystem::create_directories(home / known);
  fake->folders[KnownFolder::data] = home / "data";
  fake->folders[KnownFolder::cache] = home / "cache";
  const auto below = std::filesystem::path(state->context.identifier) / "webview";
  const auto both = prepare_webview_folders(*state);
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->data, home / "data" / below);
  EXPECT_EQ(both->cache, home / "cache" / below);
  const auto one = prepare_webview_folder(*state);  // a web view that keeps all in one
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(*one, home / "cache" / below);
#ifndef _WIN32  // Windows: the access list, tested with private_folder itself
  for (const auto& folder : {both->data, both->cache})
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all) << folder;
#endif
  fake->folders.erase(KnownFolder::cache);
  EXPECT_FALSE(prepare_webview_folders(*state));
  EXPECT_FALSE(prepare_webview_folder(*state));
  std::filesystem::remove_all(home);
}

TEST_F(Guard, FilesDraggedInAreThePagesEventsAndTheirDropNeverNavigates) {
  const Point at{5, 6};
  guard->drag_data({"https://example.org/link"}, {}, at);  // a link: the page's business
  guard->drag_motion(at);
  EXPECT_TRUE(events().empty());

  guard->drag_data({"file:///home/u/a%20b.txt", "https://example.org/"}, {"/home/u/a b.txt"}, at);
  guard->drag_motion({7, 8});
  guard->drag_left();  // a leave right before the drop is no leave
  guard->dropped({9, 10}, t0);
  const auto seen = events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::pair<std::string, json>{
                         "drag-enter", {{"paths", {"/home/u/a b.txt"}}, {"position", {{"x", 5}, {"y", 6}}}}}));
  EXPECT_EQ(seen[1].first, "drag-over");
  EXPECT_EQ(seen[2], (std::pair<std::string, json>{
                         "drag-drop", {{"paths", {"/home/u/a b.txt"}}, {"position", {{"x", 9}, {"y", 10}}}}}));

  // What was dropped is not shown, for a while; other addresses load as ever.
  EXPECT_EQ(guard->navigation_requested(NavigationCause::other, "https://example.org/", t0 + 1900ms).verdict,
            Verdict::refuse);
  EXPECT_EQ(guard->navigation_requested(NavigationCause::link, "https://example.org/b", t0 + 10ms).verdict,
            Verdict::allow);
  EXPECT_EQ(guard->navigation_requested(NavigationCause::link, "https://example.org/", t0 + 2s).verdict,
            Verdict::allow);
  // A file's address never, however late.
  EXPECT_EQ(guard->navigation_requested(NavigationCause::other, "file:///home/u/a%20b.txt", t0 + 1h).verdict,
            Verdict::refuse);

  guard->drag_data({"file:///x"}, {"/x"}, at);
  guard->drag_left();
  const auto left = events();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1], (std::pair<std::string, json>{"drag-leave", nullptr}));
}

TEST_F(Guard, QuestionsNameThePageOneAtATime) {
  // Nothing committed yet: the user could not be told who asks.
  EXPECT_FALSE(guard->ask_where_to_save("https://example.org/f", "f.pdf"));
  show("https://example.org/page", "https://example.org");
  {
    auto save = guard->ask_where_to_save("https://example.org/f", "../\u202Eevil.sh");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->title, "Salveaza descarcarea de la https://example.org");
    EXPECT_EQ(save->folder, "/home/u/Descarcari");
    EXPECT_EQ(save->file_name, "evil.sh");
    EXPECT_FALSE(guard->ask_for_devices(PermissionKind::camera, {.camera = true}));  // one at a time
    // A load that never commits leaves the page the user sees, and its name, in place.
    guard->load_started();
  }
  auto devices = guard->ask_for_devices(PermissionKind::camera, {.camera = true, .microphone = true});
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->text, "Pagina https://example.org cere acces la camera si la microfon.");
  EXPECT_EQ(devices->title, "Cerere de acces");
  devices.reset();
  EXPECT_FALSE(guard->ask_for_devices(PermissionKind::geolocation, {}));
  EXPECT_FALSE(guard->ask_for_devices(PermissionKind::notifications, {}));
  // Without a downloads folder the dialog starts at home.
  fake->folders.clear();
  state->home_dir = "/home/u";
  EXPECT_EQ(guard->ask_where_to_save("https://example.org/f", "f")->folder, "/home/u");
}

TEST_F(Guard, PagesCannotCloseTheWindowAndTheLastWindowEndsTheProcess) {
  EXPECT_EQ(guard->page_asks_to_close(), Verdict::refuse);
  show("https://example.org/", "https://example.org");
  auto open_question = guard->ask_where_to_save("https://example.org/f", "f");
  ASSERT_TRUE(open_question);
  veltrisca::test::add_window(state, "second");
  open_page_guard(state, "second");
  window_closed(state, "second");
  EXPECT_FALSE(fake->ended);
  EXPECT_EQ(page_guard(*state, "second"), nullptr);
  EXPECT_THROW(window_closed(state, "main"), ProcessEnded);
  EXPECT_TRUE(state->shutting_down);
  EXPECT_EQ(page_guard(*state, "main"), nullptr);
  open_question.reset();  // a dialog that outlived its window is harmless
}

}  // namespace

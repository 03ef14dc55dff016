// What every backend must do for the portable shell, checked through the seam alone: each test
// names a typed method (or a few that go together) and what it must report or change. A backend's
// own main (gtk_main.cpp for GTK) runs the backend with its window "main" and these tests inside
// its event loop, and provides settle() and the fixtures.
#include "contract/platform_contract.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace veltrisca::contract {

Harness harness;

namespace {

using namespace shell;
using namespace std::chrono_literals;

Platform& backend() { return *harness.platform; }
constexpr std::string_view main_window = "main";

// Runs the loop until `done` or a few seconds have passed.
template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) harness.settle();
  return done();
}

TEST(Loop, PostedJobsRunLaterInOrderAndNeverInsideTheirCaller) {
  std::vector<int> ran;
  ASSERT_TRUE(backend().post([&] { ran.push_back(1); }));
  ASSERT_TRUE(backend().post_when_idle([&] { ran.push_back(3); }));
  ASSERT_TRUE(backend().post([&] { ran.push_back(2); }));
  EXPECT_TRUE(ran.empty());
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> delayed;
  backend().post_after(50ms, [&] { delayed = std::chrono::steady_clock::now() - start; });
  ASSERT_TRUE(wait_until([&] { return ran.size() == 3 && delayed; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(*delayed, 50ms);
}

TEST(Pages, EvaluateRunsInTheWindowsPageAndAnswersOnce) {
  int answered = 0;
  backend().evaluate(main_window, "document.documentElement.dataset.contract = 'yes'", [&] { ++answered; });
  ASSERT_TRUE(wait_until([&] { return answered > 0; }));
  backend().evaluate("no-such-window", "1", [&] { ++answered; });  // nothing happens
  for (int i = 0; i < 20; ++i) harness.settle();
  EXPECT_EQ(answered, 1);
  backend().run_editing_command(main_window, EditingCommand::select_all);
  const auto bounds = backend().webview_bounds(main_window);
  const auto geometry = backend().window_geometry(main_window);
  EXPECT_GT(bounds.size.width, 0);
  EXPECT_LE(bounds.size.width, geometry.inner_size.width);
  EXPECT_LE(bounds.size.height, geometry.inner_size.height);
}

TEST(Windows, TheConfiguredWindowIsListedAndTakesWhatItIsTold) {
  EXPECT_EQ(backend().windows(), std::vector<std::string>{std::string(main_window)});
  backend().set_window_title(main_window, "Contract \u0219");
  EXPECT_EQ(backend().window_title(main_window), "Contract \u0219");
  backend().set_window_switch(main_window, WindowSwitch::resizable, false);
  EXPECT_FALSE(backend().window_states(main_window).resizable);
  backend().set_window_switch(main_window, WindowSwitch::resizable, true);
  EXPECT_TRUE(backend().window_states(main_window).resizable);
  backend().set_window_size(main_window, {800, 600});
  EXPECT_TRUE(wait_until([] { return backend().window_geometry(main_window).inner_size == Size{800, 600}; }))
      << backend().window_geometry(main_window).inner_size.width;
  EXPECT_GE(backend().window_geometry(main_window).scale, 1);
  backend().window_action(main_window, WindowAction::hide);
  EXPECT_FALSE(backend().window_states(main_window).visible);
  backend().window_action(main_window, WindowAction::show);
  EXPECT_TRUE(backend().window_states(main_window).visible);
}

TEST(Desktop, MonitorsFoldersAndTheCursorAreReported) {
  const auto monitors = backend().monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_GT(monitors.front().size.width, 0);
  const Point centre{monitors.front().position.x + monitors.front().size.width / 2,
                     monitors.front().position.y + monitors.front().size.height / 2};
  EXPECT_EQ(backend().monitor_at(centre), monitors.front());
  EXPECT_TRUE(backend().monitor_of_window(main_window));
  EXPECT_TRUE(backend().primary_monitor());
  (void)backend().cursor_position();
  (void)backend().prefers_dark_theme();
  const auto temp = backend().known_folder(KnownFolder::temp);
  ASSERT_TRUE(temp);
  EXPECT_TRUE(std::filesystem::is_directory(*temp));
  EXPECT_TRUE(backend().known_folder(KnownFolder::data));
}

TEST(Images, EncodedImagesComeBackAsRgba) {
  const auto decoded = backend().load_image_file(harness.png_16x16);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 16);
  EXPECT_EQ(decoded->height, 16);
  EXPECT_EQ(decoded->rgba.size(), 16u * 16u * 4u);
  std::ifstream file(harness.png_16x16, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  const auto from_bytes = backend().decode_image(bytes);
  ASSERT_TRUE(from_bytes);
  EXPECT_EQ(from_bytes->rgba, decoded->rgba);
  const auto garbage = backend().decode_image("not an image at all");
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().empty());
  EXPECT_FALSE(backend().load_image_file("/no/such/file.png"));
}

TEST(Menus, ItemsKeepTheirCheckMarksAndOutliveTheirMenus) {
  auto menu = backend().create_menu();
  auto item = backend().create_menu_item({"_Unu", false, false, true}, 1);
  auto check = backend().create_menu_item({"Doi", true, true, true}, 2);
  backend().insert_menu_item(*menu, *item, 0);
  backend().insert_menu_item(*menu, *check, 1);
  EXPECT_TRUE(backend().menu_item_checked(*check));
  backend().set_menu_item_checked(*check, false);
  EXPECT_FALSE(backend().menu_item_checked(*check));
  EXPECT_FALSE(backend().menu_item_checked(*item));  // not a check item
  EXPECT_TRUE(backend().add_menu_item_accelerator(*item, main_window, "<Primary>k"));
  EXPECT_FALSE(backend().add_menu_item_accelerator(*item, main_window, "no such key"));
  const Image icon{1, 1, {255, 0, 0, 255}};
  backend().set_menu_item_icon(*item, &icon);
  backend().set_menu_item_icon(*item, nullptr);
  backend().set_menu_item_text(*item, "_Trei");
  backend().set_menu_item_enabled(*item, false);
  auto submenu = backend().create_menu();
  backend().set_submenu(*check, *submenu);
  backend().remove_menu_item(*menu, *item);
  // A menu bar, replaced by another; then the menus go before their items.
  backend().set_menu_bar(main_window, *menu, nullptr);
  auto second = backend().create_menu();
  backend().set_menu_bar(main_window, *second, menu.get());
  menu.reset();
  second.reset();
  submenu.reset();
  harness.settle();
  backend().insert_menu_item(*backend().create_menu(), *item, 5);  // past the end: appended
  item.reset();
  check.reset();
  harness.settle();
}

TEST(Trays, IconsTakeTheirLookAndGoWhenDropped) {
  auto tray = backend().create_tray(7);
  const Image icon{2, 1, {0, 0, 255, 255, 0, 255, 0, 255}};
  backend().set_tray_icon(*tray, &icon);
  backend().set_tray_tooltip(*tray, "Veltrisca");
  backend().set_tray_title(*tray, "Veltrisca");
  backend().set_tray_visible(*tray, false);
  backend().set_tray_icon(*tray, nullptr);
  tray.reset();
  harness.settle();
}

TEST(Handlers, AnAddressNoHandlerTakesIsAFailureReportedLater) {
  std::optional<std::expected<void, std::string>> opened;
  backend().open_with_system("x-veltrisca-no-handler:test", [&](auto result) { opened = result; });
  EXPECT_FALSE(opened);  // answered on a later turn of the loop, never inside the call
  ASSERT_TRUE(wait_until([&] { return opened.has_value(); }));
  EXPECT_FALSE(*opened);
}

}  // namespace
}  // namespace veltrisca::contract

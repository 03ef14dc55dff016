// What every backend must do for the portable shell: each test names a typed method (or a few
// that go together) and what it must report or change. It calls the backend through the seam and
// checks what it made through the seam and through readback.hpp, which reads the native objects
// back (menus, shortcuts, tray icons, the display). A backend's own main (gtk_main.cpp,
// windows_main.cpp) runs the backend with its window "main" and these tests inside its event loop,
// and provides settle() and the fixtures; its *_readback.cpp reads its objects.
#include "contract/platform_contract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "contract/readback.hpp"
#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"
#include "shell/modules/shortcut_text.hpp"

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
  // Read back on the engine's own path, where the window has a page.
  const auto value = page_value(main_window, "document.documentElement.dataset.contract");
  EXPECT_EQ(value.has_value(), harness.web_views);
  if (value) {
    EXPECT_EQ(*value, "\"yes\"");
  }
  backend().evaluate(main_window, "document.body.append('Contract text')", [&] { ++answered; });
  ASSERT_TRUE(wait_until([&] { return answered == 2; }));
  backend().run_editing_command(main_window, EditingCommand::select_all);
  if (harness.web_views) {
    EXPECT_TRUE(wait_until([] {
      return page_value(main_window, "getSelection().toString().includes('Contract text')") == "true";
    }));
  }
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

// Two routes to the same folder: what the backend asks the system, and what the process's
// environment names (where it names one).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

TEST(Desktop, MonitorsFoldersAndTheCursorAreReported) {
  const auto monitors = backend().monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_GT(monitors.front().size.width, 0);
  // Together the monitors span the display, each holding its work area.
  Point low{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  Point high{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
  for (const auto& monitor : monitors) {
    low = {std::min(low.x, monitor.position.x), std::min(low.y, monitor.position.y)};
    high = {std::max(high.x, monitor.position.x + monitor.size.width),
            std::max(high.y, monitor.position.y + monitor.size.height)};
    EXPECT_GE(monitor.work_position.x, monitor.position.x);
    EXPECT_GE(monitor.work_position.y, monitor.position.y);
    EXPECT_LE(monitor.work_position.x + monitor.work_size.width, monitor.position.x + monitor.size.width);
    EXPECT_LE(monitor.work_position.y + monitor.work_size.height, monitor.position.y + monitor.size.height);
    EXPECT_GE(monitor.scale, 1);
  }
  const Area desktop = desktop_area();
  EXPECT_EQ(low, desktop.position);
  EXPECT_EQ(high, (Point{desktop.position.x + desktop.size.width, desktop.position.y + desktop.size.height}));

  const Point centre{monitors.front().position.x + monitors.front().size.width / 2,
                     monitors.front().position.y + monitors.front().size.height / 2};
  EXPECT_EQ(backend().monitor_at(centre), monitors.front());
  EXPECT_FALSE(backend().monitor_at({high.x + 100, high.y + 100}));  // off every monitor
  const auto geometry = backend().window_geometry(main_window);
  const Point window_centre{geometry.outer_position.x + geometry.outer_size.width / 2,
                            geometry.outer_position.y + geometry.outer_size.height / 2};
  EXPECT_EQ(backend().monitor_of_window(main_window), backend().monitor_at(window_centre));
  const auto primary = backend().primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_NE(std::ranges::find(monitors, *primary), monitors.end());

  for (const Point to : {centre, Point{centre.x + 13, centre.y - 29}}) {
    move_pointer(to);
    EXPECT_TRUE(wait_until([&] { return backend().cursor_position() == to; }))
        << backend().cursor_position().x << "," << backend().cursor_position().y;
  }
  for (const bool dark : {true, false}) {
    set_system_dark_theme(dark);
    EXPECT_EQ(backend().prefers_dark_theme(), dark);
  }

  const auto temp = backend().known_folder(KnownFolder::temp);
  ASSERT_TRUE(temp);
  EXPECT_TRUE(std::filesystem::is_directory(*temp));
  EXPECT_TRUE(backend().known_folder(KnownFolder::data));
  for (const auto which : {KnownFolder::temp, KnownFolder::config, KnownFolder::data, KnownFolder::cache}) {
    const auto folder = backend().known_folder(which);
    ASSERT_TRUE(folder) << static_cast<int>(which);
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
    if (const auto named = folder_from_environment(which)) {
      EXPECT_TRUE(same_folder(*folder, *named)) << folder->string() << " vs " << named->string();
    }
  }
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

// The item as `menu` shows it; nothing when the menu does not show it.
std::optional<ShownItem> shown(NativeMenu& menu, NativeMenuItem& item) {
  const auto at = shown_position(menu, item);
  if (!at) return std::nullopt;
  return shown_items(menu).at(*at);
}

std::vector<std::string> texts(const std::vector<ShownItem>& items) {
  std::vector<std::string> all;
  for (const auto& item : items) all.push_back(item.text);
  return all;
}

// The pixel at (x, y) as RGBA.
std::vector<std::uint8_t> pixel(const Image& image, int x, int y) {
  const auto at = image.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + x) * 4;
  return {at, at + 4};
}

TEST(Menus, ItemsShowTheirTextStateIconAndSubmenu) {
  auto menu = backend().create_menu();
  auto plain = backend().create_menu_item({}, {"_Unu"}, 1);
  auto check = backend().create_menu_item({.check = true}, {"Doi", true, true}, 2);
  auto greyed = backend().create_menu_item({}, {"Gri", false}, 3);
  backend().insert_menu_item(*menu, *plain, 0);
  backend().insert_menu_item(*menu, *greyed, 1);
  backend().insert_menu_item(*menu, *check, 1);
  const auto items = shown_items(*menu);
  ASSERT_EQ(texts(items), (std::vector<std::string>{"_Unu", "Doi", "Gri"}));
  EXPECT_TRUE(items[0].enabled);
  EXPECT_FALSE(items[0].checked);
  EXPECT_FALSE(items[0].icon);
  EXPECT_FALSE(items[0].submenu);
  EXPECT_TRUE(items[1].checked);
  EXPECT_FALSE(items[2].enabled);

  backend().update_menu_item(*plain, {"_Trei & co"});
  EXPECT_EQ(shown(*menu, *plain)->text, "_Trei & co");
  backend().update_menu_item(*plain, {"_Trei & co", false});
  EXPECT_FALSE(shown(*menu, *plain)->enabled);
  backend().update_menu_item(*greyed, {"Gri"});
  EXPECT_TRUE(shown(*menu, *greyed)->enabled);

  const Image red{1, 1, {255, 0, 0, 255}};
  backend().update_menu_item(*plain, {"_Trei & co", false, false, &red});
  const auto with_icon = shown(*menu, *plain);
  ASSERT_TRUE(with_icon && with_icon->icon);
  const Image& icon = *with_icon->icon;
  ASSERT_GT(icon.width, 0);
  EXPECT_EQ(icon.width, icon.height);  // a menu's icon size, whatever the image's
  EXPECT_EQ(pixel(icon, icon.width / 2, icon.height / 2), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(with_icon->text, "_Trei & co");
  backend().update_menu_item(*plain, {"_Trei & co", false});
  EXPECT_FALSE(shown(*menu, *plain)->icon);
  EXPECT_EQ(shown(*menu, *plain)->text, "_Trei & co");

  auto submenu = backend().create_menu();
  auto inner = backend().create_menu_item({}, {"Inauntru"}, 4);
  backend().insert_menu_item(*submenu, *inner, 0);
  backend().set_submenu(*check, *submenu);
  EXPECT_EQ(shown(*menu, *check)->submenu, (std::vector<std::string>{"Inauntru"}));
  submenu.reset();  // a dropped submenu leaves its item
  EXPECT_FALSE(shown(*menu, *check)->submenu);
}

// One update writes the whole look: what it leaves out is gone, whatever was shown before.
TEST(Menus, AnUpdateShowsTheWholeLookItIsGiven) {
  auto menu = backend().create_menu();
  auto check = backend().create_menu_item({.check = true}, {"_Unu"}, 1);
  auto plain = backend().create_menu_item({}, {"Doi"}, 2);
  backend().insert_menu_item(*menu, *check, 0);
  backend().insert_menu_item(*menu, *plain, 1);
  Image look{2, 2, {}};
  for (int i = 0; i < 4; ++i) look.rgba.insert(look.rgba.end(), {0, 255, 0, 255});
  backend().update_menu_item(*check, {"_Patru & co", false, true, &look});
  backend().update_menu_item(*plain, {"Cinci", true, true, &look});  // no mark: not a check item
  auto shown_check = shown(*menu, *check);
  ASSERT_TRUE(shown_check);
  EXPECT_EQ(shown_check->text, "_Patru & co");
  EXPECT_FALSE(shown_check->enabled);
  EXPECT_TRUE(shown_check->checked);
  ASSERT_TRUE(shown_check->icon);
  EXPECT_EQ(pixel(*shown_check->icon, shown_check->icon->width / 2, shown_check->icon->height / 2),
            (std::vector<std::uint8_t>{0, 255, 0, 255}));
  const auto shown_plain = shown(*menu, *plain);
  ASSERT_TRUE(shown_plain);
  EXPECT_EQ(shown_plain->text, "Cinci");
  EXPECT_FALSE(shown_plain->checked);
  EXPECT_TRUE(shown_plain->icon);

  backend().update_menu_item(*check, {"Sase"});
  shown_check = shown(*menu, *check);
  ASSERT_TRUE(shown_check);
  EXPECT_EQ(shown_check->text, "Sase");
  EXPECT_TRUE(shown_check->enabled);
  EXPECT_FALSE(shown_check->checked);
  EXPECT_FALSE(shown_check->icon);
}

TEST(Menus, ItemsKeepTheirCheckMarksAndOutliveTheirMenus) {
  auto menu = backend().create_menu();
  auto item = backend().create_menu_item({}, {"_Unu"}, 1);
  auto check = backend().create_menu_item({.check = true}, {"Doi", true, true}, 2);
  backend().insert_menu_item(*menu, *item, 0);
  backend().insert_menu_item(*menu, *check, 1);
  EXPECT_TRUE(shown(*menu, *check)->checked);
  backend().update_menu_item(*check, {"Doi", true, false});
  EXPECT_FALSE(shown(*menu, *check)->checked);
  backend().update_menu_item(*check, {"Doi", true, true});
  EXPECT_TRUE(shown(*menu, *check)->checked);
  backend().update_menu_item(*item, {"_Unu", true, true});  // not a check item: no mark
  EXPECT_FALSE(shown(*menu, *item)->checked);
  EXPECT_TRUE(backend().add_menu_item_accelerator(*item, main_window, *parse_shortcut("<Primary>k")));
  const Image icon{1, 1, {255, 0, 0, 255}};
  backend().update_menu_item(*item, {"_Unu", true, false, &icon});
  backend().update_menu_item(*item, {"_Trei", false});
  auto submenu = backend().create_menu();
  backend().set_submenu(*check, *submenu);
  backend().remove_menu_item(*menu, *item);
  EXPECT_FALSE(shown_position(*menu, *item));
  EXPECT_EQ(texts(shown_items(*menu)), std::vector<std::string>{"Doi"});
  // A menu bar, replaced by another; then the menus go before their items.
  backend().set_menu_bar(main_window, *menu, nullptr);
  const auto bar = shown_menu_bar(main_window);
  ASSERT_TRUE(bar);
  EXPECT_EQ(texts(*bar), std::vector<std::string>{"Doi"});
  auto second = backend().create_menu();
  auto other = backend().create_menu_item({}, {"Alt"}, 3);
  backend().insert_menu_item(*second, *other, 0);
  backend().set_menu_bar(main_window, *second, menu.get());
  EXPECT_EQ(texts(shown_menu_bar(main_window).value_or(std::vector<ShownItem>{})),
            std::vector<std::string>{"Alt"});
  menu.reset();
  EXPECT_TRUE(shown_menu_bar(main_window));  // the bar shown is the second's
  second.reset();
  submenu.reset();
  harness.settle();
  EXPECT_FALSE(shown_menu_bar(main_window));
  auto again = backend().create_menu();
  backend().insert_menu_item(*again, *item, 5);  // past the end: appended
  backend().insert_menu_item(*again, *check, 0);
  const auto kept = shown_items(*again);
  ASSERT_EQ(texts(kept), (std::vector<std::string>{"Doi", "_Trei"}));
  EXPECT_TRUE(kept[0].checked);
  EXPECT_FALSE(kept[0].submenu);
  EXPECT_FALSE(kept[1].enabled);
  EXPECT_FALSE(kept[1].icon);
  EXPECT_EQ(item_shortcuts(*item, main_window), (std::vector<ShownShortcut>{{true, false, false, "K"}}));
  item.reset();
  check.reset();
  harness.settle();
  EXPECT_TRUE(shown_items(*again).empty());  // items that go leave the menu showing them
}

TEST(Menus, AShortcutChoosesItsItemInItsWindowAndANewOneReplacesIt) {
  auto item = backend().create_menu_item({}, {"_Unu"}, 1);
  EXPECT_TRUE(item_shortcuts(*item, main_window).empty());
  ASSERT_TRUE(backend().add_menu_item_accelerator(*item, main_window, *parse_shortcut("<Primary>k")));
  EXPECT_EQ(item_shortcuts(*item, main_window), (std::vector<ShownShortcut>{{true, false, false, "K"}}));
  EXPECT_FALSE(backend().add_menu_item_accelerator(*item, "no-such-window", *parse_shortcut("<Primary>j")));
  EXPECT_EQ(item_shortcuts(*item, main_window), (std::vector<ShownShortcut>{{true, false, false, "K"}}));
  ASSERT_TRUE(backend().add_menu_item_accelerator(*item, main_window, *parse_shortcut("<Primary><Shift>j")));
  EXPECT_EQ(item_shortcuts(*item, main_window), (std::vector<ShownShortcut>{{true, true, false, "J"}}));
  ASSERT_TRUE(backend().add_menu_item_accelerator(*item, main_window, *parse_shortcut("<Alt>F5")));
  EXPECT_EQ(item_shortcuts(*item, main_window), (std::vector<ShownShortcut>{{false, false, true, "F5"}}));
}

// Every text the shell accepts becomes the same key on each backend, read back from the
// window's own table.
TEST(Menus, TheSameShortcutTextsBecomeTheSameKeysOnEveryBackend) {
  struct Case {
    const char* text;
    ShownShortcut key;
  };
  const Case cases[] = {
      {"<Primary>k", {true, false, false, "K"}},
      {"<primary><shift>J", {true, true, false, "J"}},
      {"<Alt>F5", {false, false, true, "F5"}},
      {"<Ctrl>f24", {true, false, false, "F24"}},
      {"<Primary>7", {true, false, false, "7"}},
      {"<Primary>Page_Down", {true, false, false, "Page_Down"}},
      {"<Shift>page_up", {false, true, false, "Page_Up"}},
      {"<Primary>Return", {true, false, false, "Return"}},
      {"<Primary>Enter", {true, false, false, "Return"}},
      {"Escape", {false, false, false, "Escape"}},
      {"<Primary>Tab", {true, false, false, "Tab"}},
      {"<Primary>space", {true, false, false, "space"}},
      {"<Primary>BackSpace", {true, false, false, "BackSpace"}},
      {"Delete", {false, false, false, "Delete"}},
      {"<Shift>Insert", {false, true, false, "Insert"}},
      {"<Primary>Home", {true, false, false, "Home"}},
      {"<Primary>End", {true, false, false, "End"}},
      {"<Alt>Left", {false, false, true, "Left"}},
      {"<Alt>Right", {false, false, true, "Right"}},
      {"<Alt>Up", {false, false, true, "Up"}},
      {"<Alt>Down", {false, false, true, "Down"}},
      {"<Primary>plus", {true, false, false, "plus"}},
      {"<Primary>+", {true, false, false, "plus"}},
      {"<Primary>minus", {true, false, false, "minus"}},
      {"<Primary>comma", {true, false, false, "comma"}},
      {"<Primary>period", {true, false, false, "period"}},
  };
  auto item = backend().create_menu_item({}, {"_Unu"}, 1);
  for (const auto& c : cases) {
    const auto shortcut = parse_shortcut(c.text);
    ASSERT_TRUE(shortcut) << c.text;
    ASSERT_TRUE(backend().add_menu_item_accelerator(*item, main_window, *shortcut)) << c.text;
    EXPECT_EQ(item_shortcuts(*item, main_window), std::vector<ShownShortcut>{c.key}) << c.text;
  }
}

// A check item chosen in the window's menu: its mark is toggled by the shell, which holds it,
// and shown by the backend.
TEST(Menus, AChoiceTogglesACheckItemThroughTheShell) {
  const auto app = harness.app.lock();
  ASSERT_TRUE(app);
  const Caller page{std::string(main_window), std::string(main_window), OriginKind::local,
                    "veltrisca://localhost/index.html"};
  const auto call = [&](std::string_view op, const nlohmann::json& args) {
    const Answer answer = menu_operation(*app, page, op, Args(args));
    EXPECT_TRUE(answer.ok) << op << ": " << answer.json;
    return nlohmann::json::parse(answer.json);
  };
  const auto menu =
      call("new", {{"items", {{{"text", "Simplu"}}, {{"text", "_Bifa"}, {"checked", false}}}}});
  call("set_as_window_menu", {{"rid", menu}});
  for (const bool mark : {true, false}) {
    choose_in_menu_bar(main_window, 1);
    const auto bar = shown_menu_bar(main_window);
    ASSERT_TRUE(bar && bar->size() == 2);
    EXPECT_EQ((*bar)[1].checked, mark);
    EXPECT_EQ(call("items", {{"rid", menu}})[1]["checked"], mark);
  }
  choose_in_menu_bar(main_window, 0);
  EXPECT_FALSE(shown_menu_bar(main_window).value_or(std::vector<ShownItem>(1)).at(0).checked);
  app->resources.close(menu.get<ResourceId>());
  harness.settle();
  EXPECT_FALSE(shown_menu_bar(main_window));
}

TEST(Trays, IconsTakeTheirLookAndGoWhenDropped) {
  auto tray = backend().create_tray(7);
  const auto read = tray_reader(*tray);
  ASSERT_TRUE(read());
  EXPECT_TRUE(read()->shown);  // visible until set otherwise
  EXPECT_FALSE(read()->icon);
  const Image icon{2, 1, {0, 0, 255, 255, 0, 255, 0, 255}};
  backend().set_tray_icon(*tray, &icon);
  const auto look = [&] {
    const auto now = read();
    EXPECT_TRUE(now && now->shown);
    ASSERT_TRUE(now && now->icon);
    const Image& shown = *now->icon;
    ASSERT_GE(shown.width, 2);  // the image, or scaled to the system's icon size
    EXPECT_EQ(pixel(shown, 0, shown.height / 2), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(shown, shown.width - 1, shown.height / 2), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  };
  look();
  backend().set_tray_tooltip(*tray, "Veltrisca \u0219");
  EXPECT_EQ(read()->tooltip, "Veltrisca \u0219");
  backend().set_tray_title(*tray, "Veltrisca");
  if (const auto title = read()->title) {  // where the system shows titles
    EXPECT_EQ(*title, "Veltrisca");
  }
  backend().set_tray_visible(*tray, false);
  EXPECT_FALSE(read()->shown);
  backend().set_tray_visible(*tray, true);
  look();  // back with its look
  EXPECT_EQ(read()->tooltip, "Veltrisca \u0219");
  backend().set_tray_icon(*tray, nullptr);
  EXPECT_FALSE(read()->icon);
  // Dropped while shown. (Wine's notification area takes 2 s to take an icon out, each time.)
  tray.reset();
  harness.settle();
  const auto gone = read();
  EXPECT_FALSE(gone && gone->shown);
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

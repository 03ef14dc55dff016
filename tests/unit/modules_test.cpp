// The native modules as the portable shell runs them: arguments, answers, resources and the
// events of native objects, against the fake backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "config/build_context.hpp"
#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"
#include "shell/seam/native_events.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace veltrisca::shell;
using nlohmann::json;
using veltrisca::test::FakePlatform;

class Modules : public testing::Test {
 protected:
  Modules() {
    auto context = veltrisca::build_app_context();
    auto platform = std::make_unique<FakePlatform>();
    fake = platform.get();
    fake->add_window("main");
    state = std::make_shared<detail::AppState>(std::move(*context), std::move(platform));
    for (const char* event : {"menu", "tray"}) state->listeners.add(event, "main", 1);
  }

  // [ok, value] of the call, as the page would get it.
  std::pair<bool, json> call(const std::string& command, const json& args = json::object()) {
    std::optional<Answer> answer;
    // As the page sends them: numbers as JSON text gives them.
    run_module_operation(state, page, command, json::parse(args.dump()),
                         [&](Answer a) { answer = std::move(a); });
    fake->run_posted();
    EXPECT_TRUE(answer) << command << " was not answered";
    return answer ? std::pair{answer->ok, json::parse(answer->json)} : std::pair{false, json()};
  }
  json ok(const std::string& command, const json& args = json::object()) {
    const auto [succeeded, value] = call(command, args);
    EXPECT_TRUE(succeeded) << command << ": " << value;
    return value;
  }
  std::string error(const std::string& command, const json& args = json::object()) {
    const auto [succeeded, value] = call(command, args);
    EXPECT_FALSE(succeeded) << command;
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  // The events queued for the pages since the last look, as [name, payload].
  std::vector<std::pair<std::string, json>> events() {
    fake->run_posted();
    return fake->take_events();
  }


  FakePlatform* fake;
  std::shared_ptr<detail::AppState> state;
  const Caller page{"main", "main", OriginKind::local, "veltrisca://localhost/index.html"};
};

TEST_F(Modules, WindowQueriesAndChangesReachTheBackendsWindow) {
  auto& window = fake->window("main");
  window.states.maximized = true;
  EXPECT_EQ(ok("window.title"), "Veltrisca");
  EXPECT_EQ(ok("window.inner_size"), json({{"width", 900}, {"height", 680}}));
  EXPECT_EQ(ok("window.outer_position"), json({{"x", 8}, {"y", 0}}));
  EXPECT_EQ(ok("window.is_maximized"), true);
  EXPECT_EQ(ok("window.is_maximizable"), true);
  EXPECT_EQ(ok("window.get_all_windows"), json({"main"}));
  EXPECT_EQ(ok("window.current_monitor")["name"], "Screen");
  const json second = ok("window.monitor_from_point", {{"x", 2000}, {"y", 10}});
  EXPECT_EQ(second, json({{"name", nullptr},
                          {"size", {{"width", 1280}, {"height", 1024}}},
                          {"position", {{"x", 1920}, {"y", 0}}},
                          {"workArea", {{"size", {{"width", 1280}, {"height", 1024}}},
                                        {"position", {{"x", 1920}, {"y", 0}}}}},
                          {"scaleFactor", 2}}));
  EXPECT_EQ(ok("window.monitor_from_point", {{"x", -5}, {"y", 0}}), nullptr);
  EXPECT_EQ(ok("window.available_monitors").size(), 2u);
  EXPECT_EQ(ok("webview.webview_size"), json({{"width", 900}, {"height", 680}}));

  ok("window.toggle_maximize");
  EXPECT_FALSE(window.states.maximized);
  ok("window.set_title", {{"title", "Alt titlu"}});
  EXPECT_EQ(window.title, "Alt titlu");
  ok("window.set_always_on_top", {{"alwaysOnTop", true}});
  EXPECT_TRUE(window.states.always_on_top);
  ok("webview.toggle_devtools");
  EXPECT_EQ(window.developer_tools_toggles, 1);
  // Not resizable: the toggle leaves the window as it is.
  window.states.resizable = false;
  ok("window.toggle_maximize");
  EXPECT_FALSE(window.states.maximized);

  EXPECT_EQ(error("window.set_size", {{"width", 0}, {"height", 5}}),
            "invalid argument width/height: must be positive");
  EXPECT_EQ(error("window.title", {{"label", "other"}}), "window not found: other");
  EXPECT_EQ(error("webview.webview_size", {{"label", "other"}}), "web view not found: other");
  EXPECT_EQ(error("window.activity_name"), "Command window.activity_name is only available on mobile systems");
  EXPECT_EQ(error("window.start_dragging"), "Command window.start_dragging is not available on this platform");
  ok("window.close");
  EXPECT_EQ(error("window.title"), "the calling page is gone");
}

TEST_F(Modules, MenusKeepTheirItemsInOrderAndReportChoices) {
  const auto menu = ok("menu.new", {{"items", {{{"text", "_Unu"}, {"id", "one"}},
                                               {{"text", "Doi"}, {"checked", false}},
                                               {{"text", "Trei"}, {"items", {{{"text", "Patru"}}}}}}}});
  const auto items = ok("menu.items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], "one");
  EXPECT_EQ(items[1]["kind"], "check");
  EXPECT_EQ(items[2]["kind"], "submenu");
  EXPECT_EQ(items[1]["id"], std::to_string(items[1]["rid"].get<ResourceId>()));  // ids default to rids
  EXPECT_EQ(error("menu.insert", {{"rid", menu}, {"items", {{{"rid", items[2]["rid"]}}}}}),
            "the item is already in a menu");

  // A choice is the page's event; setting a check mark is not.
  const auto check = items[1]["rid"].get<ResourceId>();
  ok("menu.set_checked", {{"rid", check}, {"checked", true}});
  EXPECT_EQ(ok("menu.is_checked", {{"rid", check}}), true);
  EXPECT_TRUE(events().empty());
  menu_item_chosen(state, items[0]["rid"].get<ResourceId>());
  menu_item_chosen(state, items[2]["rid"].get<ResourceId>());  // opening a submenu
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{{"menu", "one"}}));

  // The removed item leaves the menu; closed, it leaves whatever menu shows it.
  EXPECT_EQ(ok("menu.remove_at", {{"rid", menu}, {"position", 0}}), items[0]["rid"]);
  EXPECT_EQ(ok("menu.remove_at", {{"rid", menu}, {"position", 9}}), nullptr);
  ok("resources.close", {{"rid", check}});
  EXPECT_EQ(ok("menu.items", {{"rid", menu}}).size(), 1u);
  EXPECT_EQ(error("menu.text", {{"rid", check}}), "no such menu");

  EXPECT_EQ(error("menu.new", {{"items", {{{"text", "x"}, {"accelerator", "Ctrl+Nonsense"}}}}}),
            "invalid argument accelerator: Ctrl+Nonsense");
  EXPECT_EQ(error("menu.new", {{"items", {{{"text", "x"}, {"editing_command", "Delete"}}}}}),
            "invalid argument editing_command: expected Cut, Copy, Paste or SelectAll");
}

// The shell holds what an item shows: a choice toggles a check mark there, and each change hands
// the backend the whole look, so nothing set before is lost on the way.
TEST_F(Modules, ChoicesToggleCheckMarksAndEveryChangeShowsTheWholeLook) {
  const auto menu = ok("menu.new", {{"items", {{{"text", "_Bifa"}, {"id", "tick"}, {"checked", false},
                                                {"accelerator", "<primary>F5"}},
                                               {{"text", "Simplu"}, {"id", "plain"}}}}});
  ok("menu.set_as_window_menu", {{"rid", menu}});
  const auto& shown = fake->window("main").menu_bar->items;
  ASSERT_EQ(shown.size(), 2u);
  NativeMenuItem& check = *shown[0];
  const auto rid = check.id;
  EXPECT_EQ(check.accelerators, (std::vector<Shortcut>{{true, false, false, function_key(5)}}));

  for (const bool mark : {true, false}) {
    menu_item_chosen(state, rid);
    EXPECT_EQ(check.look.checked, mark);
    EXPECT_EQ(ok("menu.is_checked", {{"rid", rid}}), mark);
    EXPECT_EQ(ok("menu.items", {{"rid", menu}})[0]["checked"], mark);
  }
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{{"menu", "tick"}, {"menu", "tick"}}));
  menu_item_chosen(state, shown[1]->id);  // no mark on a plain item
  EXPECT_FALSE(shown[1]->look.checked);
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{{"menu", "plain"}}));

  const auto image = ok("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ok("menu.set_checked", {{"rid", rid}, {"checked", true}});
  ok("menu.set_icon", {{"rid", rid}, {"icon", image}});
  ok("resources.close", {{"rid", image}});  // the item keeps what it shows
  ok("menu.set_text", {{"rid", rid}, {"text", "_Alta"}});
  ok("menu.set_enabled", {{"rid", rid}, {"enabled", false}});
  EXPECT_EQ(check.look.text, "_Alta");
  EXPECT_FALSE(check.look.enabled);
  EXPECT_TRUE(check.look.checked);
  ASSERT_TRUE(check.icon);
  EXPECT_EQ(check.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // A greyed-out item's shortcut may still reach a backend: it is no choice.
  menu_item_chosen(state, rid);
  EXPECT_TRUE(check.look.checked);
  EXPECT_TRUE(events().empty());
  ok("menu.set_icon", {{"rid", rid}});
  EXPECT_FALSE(check.icon);
  EXPECT_EQ(check.look.text, "_Alta");

  // A text no backend can take leaves the key it had.
  EXPECT_EQ(error("menu.set_accelerator", {{"rid", rid}, {"accelerator", "<Super>k"}}),
            "invalid argument accelerator: <Super>k");
  EXPECT_EQ(check.accelerators, (std::vector<Shortcut>{{true, false, false, function_key(5)}}));
  ok("menu.set_accelerator", {{"rid", rid}, {"accelerator", "<Shift>Page_Up"}});
  EXPECT_EQ(check.accelerators, (std::vector<Shortcut>{{false, true, false, Key::page_up}}));
  ok("menu.set_enabled", {{"rid", rid}, {"enabled", true}});
  EXPECT_EQ(error("menu.set_checked", {{"rid", shown[1]->id}, {"checked", true}}), "not a check item");
}

TEST_F(Modules, TheDefaultMenuEditsTheWindowsPageAndBecomesItsMenuBar) {
  const auto menu = ok("menu.create_default");
  const auto edit = ok("menu.items", {{"rid", menu}})[0];
  EXPECT_EQ(edit["text"], "_Editare");
  // The submenu is a resource of its own, the edit item's child.
  const auto submenu = state->resources.children(edit["rid"].get<ResourceId>()).at(0);
  const auto entries = ok("menu.items", {{"rid", submenu}});
  std::vector<std::string> texts;
  for (const auto& item : entries) texts.push_back(item["text"]);
  EXPECT_EQ(texts, (std::vector<std::string>{"_Taie", "_Copiaza", "_Lipeste", "_Selecteaza tot"}));
  menu_item_chosen(state, entries[2]["rid"].get<ResourceId>());
  EXPECT_EQ(fake->window("main").edits, std::vector<EditingCommand>{EditingCommand::paste});
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{{"menu", "paste"}}));

  ok("menu.set_as_window_menu", {{"rid", menu}});
  EXPECT_EQ(fake->window("main").menu_bar->bar_of, "main");
  // The backend knows its items edit, so an engine that edits on the shortcut itself can keep
  // the key; then the choice is reported and the command not run a second time.
  for (const auto* item : fake->window("main").menu_bar->items.at(0)->submenu->items)
    EXPECT_TRUE(item->kind.editing) << item->look.text;
  EXPECT_FALSE(fake->window("main").menu_bar->items.at(0)->kind.editing);
  menu_item_chosen(state, entries[2]["rid"].get<ResourceId>(), /*engine_edited=*/true);
  EXPECT_EQ(fake->window("main").edits, std::vector<EditingCommand>{EditingCommand::paste});
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{{"menu", "paste"}}));
  EXPECT_EQ(error("menu.popup", {{"rid", menu}}), "the menu is the window's menu bar");
  EXPECT_EQ(error("tray.new", {{"menu", menu}}), "no such menu");  // a bar pops up nowhere
  ok("menu.popup", {{"rid", submenu}});
  EXPECT_EQ(fake->popups.size(), 1u);
}

TEST_F(Modules, TrayIconsHaveUniqueIdsAndPopUpTheirMenus) {
  const auto menu = ok("menu.new", {{"items", {{{"text", "Iesire"}}}}});
  const auto image = ok("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto tray = ok("tray.new", {{"id", "t"}, {"menu", menu}, {"icon", image}, {"tooltip", "Veltrisca"},
                                    {"showMenuOnLeftClick", false}});
  EXPECT_EQ(error("tray.new", {{"id", "t"}}), "a tray icon with id t exists");
  EXPECT_EQ(error("tray.new", {{"id", "u"}, {"icon", 999}}), "no such image");
  EXPECT_EQ(ok("tray.get_by_id", {{"id", "u"}}), nullptr);  // the failed one left nothing
  const auto rid = tray["rid"].get<ResourceId>();
  ASSERT_EQ(fake->trays.size(), 2u);
  const auto shown = fake->trays[0].lock();
  EXPECT_EQ(shown->tooltip, "Veltrisca");
  EXPECT_EQ(shown->icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(fake->trays[1].expired());

  tray_clicked(state, rid, TrayButton::left);
  EXPECT_TRUE(fake->popups.empty());  // the left button does not open this one's menu
  tray_clicked(state, rid, TrayButton::right);
  EXPECT_EQ(fake->popups.size(), 1u);
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{
                          {"tray", {{"id", "t"}, {"button", "left"}}},
                          {"tray", {{"id", "t"}, {"button", "right"}}}}));
  EXPECT_EQ(ok("tray.remove_by_id", {{"id", "t"}}), true);
  tray_clicked(state, rid, TrayButton::left);  // a click the closed icon still had queued
  EXPECT_TRUE(events().empty());
}

TEST_F(Modules, ImagesAreKeptAsPixels) {
  EXPECT_EQ(error("image.new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            "invalid image: the size does not match the pixels");
  EXPECT_EQ(error("image.new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}),
            "invalid argument rgba: expected a list of bytes");
  EXPECT_EQ(error("image.from_bytes", {{"bytes", {1, 2}}}), "not an image");
  std::string encoded = "rgba:1:2:";
  for (int b : {9, 8, 7, 6, 5, 4, 3, 2}) encoded += static_cast<char>(b);
  json bytes = json::array();
  for (char c : encoded) bytes.push_back(static_cast<unsigned char>(c));
  const auto image = ok("image.from_bytes", {{"bytes", bytes}});
  EXPECT_EQ(ok("image.size", {{"rid", image}}), json({{"width", 1}, {"height", 2}}));
  EXPECT_EQ(ok("image.rgba", {{"rid", image}}), json({9, 8, 7, 6, 5, 4, 3, 2}));
  const auto menu = ok("menu.new", {{"items", {{{"text", "Cu imagine"}}}}});
  const auto item = ok("menu.items", {{"rid", menu}})[0]["rid"];
  ok("menu.set_icon", {{"rid", item}, {"icon", image}});
  ok("resources.close", {{"rid", image}});
  EXPECT_EQ(error("menu.set_icon", {{"rid", item}, {"icon", image}}), "no such image");
  EXPECT_EQ(error("image.from_path", {{"path", "/nowhere.png"}}), "cannot read /nowhere.png");
}

TEST_F(Modules, TheOpenerKeepsToItsScopeAndRevealsOnlyInsideAFolder) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "reveal-test";
  std::filesystem::create_directories(folder);
  ok("opener.open_url", {{"url", "https://example.org/"}});
  EXPECT_FALSE(call("opener.open_url", {{"url", "file:///etc/passwd"}}).first);
  EXPECT_FALSE(call("opener.open_url", {{"url", "javascript:alert(1)"}}).first);
  ok("opener.reveal_item_in_dir", {{"path", (folder / "item.txt").string()}});
  EXPECT_EQ(fake->opened, (std::vector<std::string>{
                              "https://example.org/",
                              "reveal " + (folder / "item.txt").string() + " in " + folder.string()}));
  EXPECT_EQ(error("opener.reveal_item_in_dir", {{"path", "relative/item"}}),
            "invalid argument path: expected an absolute path");
  // The parent of ".../x.jar/y" is a file the default handler would run, not a folder to open.
  const auto file = folder / "x.jar";
  std::ofstream(file) << "PK";
  EXPECT_EQ(error("opener.reveal_item_in_dir", {{"path", (file / "y").string()}}),
            "cannot reveal " + (file / "y").string() + ": its parent is not a folder");
  EXPECT_EQ(fake->opened.size(), 2u);
}

}  // namespace

// The WebView2 backend's Win32 translation, beyond the seam's contract: what the system is told
// (sizes for the DPI, menu entries, shortcuts, pixel order) read back from the system itself.
// Runs in the contract main's message loop (tests/contract/windows_main.cpp).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "config/build_context.hpp"
#include "contract/platform_contract.hpp"
#include "contract/windows_start.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/menu_text.hpp"
#include "shell/webview2/native_objects.hpp"

namespace veltrisca::contract {
namespace {

using namespace shell;
using namespace std::chrono_literals;

webview2::WebView2Platform& backend() {
  return *windows_start.backend;
}
HWND main_window() {
  return backend().find("main")->window;
}

template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) harness.settle();
  return done();
}

Size scaled(int width, int height, UINT dpi) {
  return {MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
          MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
}

std::wstring menu_string(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

TEST(Win32Window, OpensAtItsLogicalSizeForTheDpiAndKeepsItsMinimum) {
  const auto context = build_app_context();
  ASSERT_TRUE(context);
  const WindowConfig& config = context->windows.front();
  const UINT dpi = windows_start.dpi;
  ASSERT_GE(dpi, 96u);
  EXPECT_EQ(windows_start.geometry.inner_size, scaled(config.width, config.height, dpi));
  EXPECT_TRUE(windows_start.states.visible);
  EXPECT_TRUE(windows_start.states.resizable);
  // Asked for less than the minimum, the client area stops there.
  backend().set_window_size("main", {100, 100});
  const Size minimum = scaled(config.min_width, config.min_height, dpi);
  EXPECT_EQ(backend().window_geometry("main").inner_size, minimum);
  backend().set_window_size("main", {minimum.width + 80, minimum.height + 60});
  EXPECT_EQ(backend().window_geometry("main").inner_size,
            (Size{minimum.width + 80, minimum.height + 60}));
}

TEST(Win32Window, FullscreenCoversTheMonitorAndGivesBackThePlaceItHad) {
  const auto before = backend().window_geometry("main");
  backend().set_window_switch("main", WindowSwitch::fullscreen, true);
  const auto monitor = backend().monitor_of_window("main");
  ASSERT_TRUE(monitor);
  const auto covering = backend().window_geometry("main");
  EXPECT_TRUE(backend().window_states("main").fullscreen);
  EXPECT_EQ(covering.outer_position, monitor->position);
  EXPECT_EQ(covering.outer_size, monitor->size);
  // Switched while fullscreen, it comes back without its sizing frame, then gets it again.
  backend().set_window_switch("main", WindowSwitch::resizable, false);
  EXPECT_FALSE(backend().window_states("main").resizable);
  backend().set_window_switch("main", WindowSwitch::fullscreen, false);
  EXPECT_FALSE(backend().window_states("main").resizable);
  backend().set_window_switch("main", WindowSwitch::resizable, true);
  const auto after = backend().window_geometry("main");
  EXPECT_FALSE(backend().window_states("main").fullscreen);
  EXPECT_EQ(after.outer_position, before.outer_position);
  EXPECT_EQ(after.outer_size, before.outer_size);
  EXPECT_TRUE(backend().window_states("main").decorated);
}

TEST(Win32Loop, JobsFromAnyThreadRunOnTheUiThreadInTheOrderPosted) {
  constexpr int count = 300;
  std::vector<int> ran;
  bool elsewhere = false;
  bool delayed = false;
  std::thread worker([&] {
    for (int i = 0; i < count; ++i) {
      backend().post([&, i] {
        ran.push_back(i);
        elsewhere = elsewhere || ::GetCurrentThreadId() != windows_start.ui_thread;
      });
    }
    backend().post_after(20ms,
                         [&] { delayed = ::GetCurrentThreadId() == windows_start.ui_thread; });
  });
  worker.join();
  ASSERT_TRUE(wait_until([&] { return ran.size() == count && delayed; }));
  EXPECT_FALSE(elsewhere);
  for (int i = 0; i < count; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

// A job that opens a dialog runs a modal loop of the system's, which goes on running jobs:
// those already waiting come before those the dialog's time adds.
TEST(Win32Loop, AModalLoopInsideAJobRunsTheJobsWaitingBeforeNewerOnes) {
  std::vector<char> ran;
  backend().post([&] {
    ran.push_back('A');
    backend().post([&] { ran.push_back('C'); });
    MSG message;  // the dialog's loop
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ran.size() < 3 && std::chrono::steady_clock::now() < deadline) {
      if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
      else ::Sleep(1);
    }
  });
  backend().post([&] { ran.push_back('B'); });
  ASSERT_TRUE(wait_until([&] { return ran.size() == 3; }));
  EXPECT_EQ(std::string(ran.begin(), ran.end()), "ABC");
}

TEST(Win32Menus, ItemsReachTheSystemWithMnemonicsShortcutsAndCheckMarks) {
  auto menu = backend().create_menu();
  auto plain = backend().create_menu_item({}, {"_Fisier & co"}, 11);
  auto check = backend().create_menu_item({.check = true}, {"Bifa"}, 12);
  auto greyed = backend().create_menu_item({.check = true}, {"Gri", false}, 13);
  backend().insert_menu_item(*menu, *plain, 0);
  backend().insert_menu_item(*menu, *check, 1);
  backend().insert_menu_item(*menu, *greyed, 2);
  ASSERT_TRUE(backend().add_menu_item_accelerator(*check, "main", {true, true, false, character_key('K')}));
  auto submenu = backend().create_menu();
  auto inner = backend().create_menu_item({}, {"Inauntru"}, 14);
  backend().insert_menu_item(*submenu, *inner, 0);
  backend().set_submenu(*plain, *submenu);
  backend().set_menu_bar("main", *menu, nullptr);

  const HMENU bar = ::GetMenu(main_window());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(::GetMenuItemCount(bar), 3);
  EXPECT_EQ(menu_string(bar, 0), L"&Fisier && co");
  EXPECT_EQ(menu_string(bar, 1), L"Bifa\tCtrl+Shift+K");
  const HMENU opened = ::GetSubMenu(bar, 0);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(menu_string(opened, 0), L"Inauntru");
  EXPECT_TRUE(::GetMenuState(bar, 2, MF_BYPOSITION) & MF_GRAYED);

  // The mark is the shell's to toggle (these items are none of its): a choice leaves it.
  ::SendMessageW(main_window(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(bar, 1), 0), 0);
  EXPECT_FALSE(::GetMenuState(bar, 1, MF_BYPOSITION) & MF_CHECKED);
  backend().update_menu_item(*check, {"Bifa", true, true});
  EXPECT_TRUE(::GetMenuState(bar, 1, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_EQ(menu_string(bar, 1), L"Bifa\tCtrl+Shift+K");  // the shortcut outlives an update

  // A second shortcut replaces the first; the item gone, its key is the page's again.
  const auto& shortcuts = backend().find("main")->accelerators;
  const auto takes = [&](UINT key) {
    return webview2::shortcut_command(shortcuts, key, FCONTROL | FSHIFT).has_value();
  };
  ASSERT_TRUE(takes('K'));
  ASSERT_TRUE(backend().add_menu_item_accelerator(*check, "main", {true, true, false, character_key('J')}));
  EXPECT_FALSE(takes('K'));
  EXPECT_TRUE(takes('J'));

  // Items leave with their menus' positions kept in step; the bar leaves with its menu.
  backend().remove_menu_item(*menu, *check);
  ASSERT_EQ(::GetMenuItemCount(bar), 2);
  EXPECT_EQ(menu_string(bar, 1), L"Gri");
  menu.reset();
  EXPECT_EQ(::GetMenu(main_window()), nullptr);
  EXPECT_EQ(::GetSubMenu(bar, 0), nullptr);  // the bar's handle is gone with it
  check.reset();
  EXPECT_FALSE(takes('J'));
}

// Ctrl+V typed in the page: the runtime's own paste works, a page script's is refused; so the
// shortcuts of editing items are left to the runtime, and the others taken from it.
TEST(Win32Menus, TheRuntimeKeepsTheShortcutsOfEditingItems) {
  auto menu = backend().create_menu();
  auto paste = backend().create_menu_item({.editing = true}, {"_Lipeste"}, 21);
  auto other = backend().create_menu_item({}, {"_Altceva"}, 22);
  backend().insert_menu_item(*menu, *paste, 0);
  backend().insert_menu_item(*menu, *other, 1);
  backend().set_menu_bar("main", *menu, nullptr);
  const HMENU bar = ::GetMenu(main_window());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(backend().runtime_keeps_shortcut(::GetMenuItemID(bar, 0)));
  EXPECT_FALSE(backend().runtime_keeps_shortcut(::GetMenuItemID(bar, 1)));
  menu.reset();
}

TEST(Win32Menus, ShortcutsBecomeAcceleratorEntriesAndMenuTexts) {
  struct Case {
    Shortcut shortcut;
    BYTE modifiers;
    WORD key;
    const char* text;
  };
  const Case cases[] = {
      {{true, false, false, character_key('K')}, FCONTROL, 'K', "Ctrl+K"},
      {{false, true, true, function_key(5)}, FSHIFT | FALT, VK_F5, "Shift+Alt+F5"},
      {{false, false, false, function_key(24)}, 0, VK_F24, "F24"},
      {{true, true, true, Key::page_down}, FCONTROL | FSHIFT | FALT, VK_NEXT, "Ctrl+Shift+Alt+PgDn"},
      {{true, false, false, character_key('7')}, FCONTROL, '7', "Ctrl+7"},
      {{false, false, false, Key::delete_key}, 0, VK_DELETE, "Del"},
      {{true, false, false, Key::plus}, FCONTROL, VK_OEM_PLUS, "Ctrl++"},
      {{true, false, false, Key::period}, FCONTROL, VK_OEM_PERIOD, "Ctrl+."},
      {{false, false, false, Key::enter}, 0, VK_RETURN, "Enter"},
  };
  for (const auto& c : cases) {
    const ACCEL entry = webview2::accelerator_of(c.shortcut, 9);
    EXPECT_EQ(entry.fVirt, FVIRTKEY | c.modifiers) << c.text;
    EXPECT_EQ(entry.key, c.key) << c.text;
    EXPECT_EQ(entry.cmd, 9) << c.text;
    EXPECT_EQ(webview2::shortcut_label(c.shortcut), c.text);
  }
  // Keys the web view takes find their command by key and exact modifiers.
  const std::vector<ACCEL> shortcuts{{FVIRTKEY | FCONTROL, 'K', 7},
                                     {FVIRTKEY | FCONTROL | FSHIFT, 'K', 8}};
  EXPECT_EQ(webview2::shortcut_command(shortcuts, 'K', FCONTROL), WORD{7});
  EXPECT_EQ(webview2::shortcut_command(shortcuts, 'K', FCONTROL | FSHIFT), WORD{8});
  EXPECT_FALSE(webview2::shortcut_command(shortcuts, 'K', 0));
  EXPECT_FALSE(webview2::shortcut_command(shortcuts, 'J', FCONTROL));
  EXPECT_EQ(webview2::menu_text("_Unu"), "&Unu");
  EXPECT_EQ(webview2::menu_text("snake__case"), "snake_case");
  EXPECT_EQ(webview2::menu_text("R&D"), "R&&D");
}

// The first pixel of a bitmap as the system holds it, BGRA.
std::vector<std::uint8_t> first_pixel(HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixel(4);
  const HDC screen = ::GetDC(nullptr);
  ::GetDIBits(screen, bitmap, 0, 1, pixel.data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return pixel;
}

TEST(Win32Images, MenuBitmapsArePremultipliedAndIconsStraight) {
  const Image half_red{1, 1, {200, 0, 0, 128}};
  const auto bitmap = webview2::bitmap_of(half_red, 1, 1);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(first_pixel(bitmap.get()), (std::vector<std::uint8_t>{0, 0, 100, 128}));
  const auto icon = webview2::icon_of(half_red, 1, 1);
  ICONINFO info{};
  ASSERT_TRUE(icon && ::GetIconInfo(icon.get(), &info));
  EXPECT_EQ(first_pixel(info.hbmColor), (std::vector<std::uint8_t>{0, 0, 200, 128}));
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
}

TEST(Win32Images, PixelsComeBackInRgbaOrderFromFilesAndIcons) {
  const auto png = backend().load_image_file(harness.png_16x16);
  ASSERT_TRUE(png) << png.error();
  // icons/16x16.png at (8, 8): a blue where red and blue differ, so a swap would show.
  const std::size_t at = (8 * 16 + 8) * 4;
  EXPECT_EQ(std::vector<std::uint8_t>(png->rgba.begin() + at, png->rgba.begin() + at + 4),
            (std::vector<std::uint8_t>{143, 176, 248, 255}));
  std::ifstream file(std::filesystem::path(harness.png_16x16).replace_filename("icon.ico"),
                     std::ios::binary);
  const std::string ico{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(ico.empty());
  const auto icon = backend().decode_image(ico);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 16);  // the file's first image
  EXPECT_EQ(icon->rgba.size(), 16u * 16u * 4u);
}

// Explorer's restart empties the notification area and broadcasts "TaskbarCreated": the icons
// shown then come back, a hidden one stays hidden. The restart is played by deleting the icons.
TEST(Win32Trays, ShownIconsComeBackWhenTheTaskbarIsMadeAgain) {
  const auto before = backend().trays;
  auto shown = backend().create_tray(8);
  auto hidden = backend().create_tray(9);
  backend().set_tray_visible(*hidden, false);
  std::vector<UINT> numbers;
  for (const auto& [number, tray] : backend().trays)
    if (!before.contains(number)) numbers.push_back(number);
  ASSERT_EQ(numbers.size(), 2u);
  const auto icon_with = [](UINT number) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = backend().message_window();
    icon.uID = number;
    return icon;
  };
  const auto is_there = [&](UINT number) {
    NOTIFYICONDATAW icon = icon_with(number);
    return ::Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
  };
  if (!is_there(numbers[0])) GTEST_SKIP() << "this notification area keeps no icons";
  ASSERT_FALSE(is_there(numbers[1]));

  NOTIFYICONDATAW lost = icon_with(numbers[0]);
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &lost));
  ASSERT_FALSE(is_there(numbers[0]));
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, webview2::taskbar_created_message(), 0, 0,
                        SMTO_ABORTIFHUNG, 2000, &answer);
  EXPECT_TRUE(is_there(numbers[0]));
  EXPECT_FALSE(is_there(numbers[1]));
  shown.reset();
  hidden.reset();
  EXPECT_FALSE(is_there(numbers[0]));
}

// An icon the system refused when it was made (no taskbar yet, played here by an icon of the
// same number already there) is shown once the taskbar is made.
TEST(Win32Trays, AnIconWhoseFirstAddFailedIsShownWhenTheTaskbarIsMade) {
  NOTIFYICONDATAW planted{};
  planted.cbSize = sizeof planted;
  planted.hWnd = backend().message_window();
  planted.uID = backend().next_tray;
  planted.uFlags = NIF_TIP;
  planted.szTip[0] = L'x';
  while (backend().trays.contains(planted.uID)) ++planted.uID;
  if (!::Shell_NotifyIconW(NIM_ADD, &planted))
    GTEST_SKIP() << "this notification area keeps no icons";
  auto tray = backend().create_tray(10);
  ASSERT_EQ(webview2::number_of(*tray), planted.uID);
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &planted));
  NOTIFYICONDATAW ours = planted;
  ASSERT_FALSE(::Shell_NotifyIconW(NIM_MODIFY, &ours));  // the refused add left nothing
  // The taskbar's return as our hidden window gets it (the broadcast itself: the test above).
  ::SendMessageW(backend().message_window(), webview2::taskbar_created_message(), 0, 0);
  EXPECT_TRUE(::Shell_NotifyIconW(NIM_MODIFY, &ours));
  tray.reset();
  EXPECT_FALSE(::Shell_NotifyIconW(NIM_MODIFY, &ours));
}

// The Edit menu's commands chosen with the mouse go through our clipboard: text goes in and
// comes back whole, and reaches the page as one string literal, line ends as a paste makes them.
TEST(Win32Editing, TheClipboardCarriesTextWholeAndThePageGetsItAsOneString) {
  const std::wstring text = L"Lipeste \"ăîșț\" \\ </script>\r\ndoi";
  ASSERT_TRUE(webview2::set_clipboard_text(main_window(), text));
  EXPECT_EQ(webview2::clipboard_text(main_window()), text);
  EXPECT_EQ(webview2::insert_text_script(text),
            L"document.execCommand('insertText', false, \"Lipeste \\\"ăîșț\\\" \\\\ "
            L"</script>\\ndoi\")");
  EXPECT_EQ(webview2::insert_text_script(L"a\rb\n\u2028"),
            L"document.execCommand('insertText', false, \"a\\rb\\n\u2028\")");
}

// A browser registered as `firefox.exe -url "%1"` must get one argument, whatever the page
// opens.
TEST(Win32Opener, AddressesReachTheHandlerAsOneArgument) {
  const struct {
    const char* uri;
    const wchar_t* given;
  } rows[] = {
      {"https://example.org/a?b=c#d", L"https://example.org/a?b=c#d"},
      {"https://x/\" -new-window file:///C:/x.hta", L"https://x/%22%20-new-window%20file:///C:/x.hta"},
      {"https://x/a\tb\nc\x7f", L"https://x/a%09b%0Ac%7F"},
      {"https://x/%22already", L"https://x/%22already"},
      {"https://ro.example/ăî", L"https://ro.example/ăî"},
  };
  for (const auto& row : rows) EXPECT_EQ(webview2::shell_address(row.uri), row.given) << row.uri;
}

TEST(Win32Desktop, EveryKnownFolderIsAnAbsolutePathAndMonitorsHoldTheirWorkAreas) {
  for (const auto which : {KnownFolder::temp, KnownFolder::config, KnownFolder::data,
                           KnownFolder::cache, KnownFolder::desktop, KnownFolder::document,
                           KnownFolder::download, KnownFolder::music, KnownFolder::picture,
                           KnownFolder::video, KnownFolder::public_share, KnownFolder::templates}) {
    const auto folder = backend().known_folder(which);
    ASSERT_TRUE(folder) << static_cast<int>(which);
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
  }
  for (const auto& monitor : backend().monitors()) {
    EXPECT_TRUE(monitor.name && !monitor.name->empty());
    EXPECT_GE(monitor.work_position.x, monitor.position.x);
    EXPECT_LE(monitor.work_size.width, monitor.size.width);
    EXPECT_GE(monitor.scale, 1);
  }
}

}  // namespace
}  // namespace veltrisca::contract

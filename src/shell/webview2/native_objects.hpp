#pragma once
// The Win32 objects behind the seam's menus and trays (native_menu.cpp, native_tray.cpp), for
// what reads them back: the shell itself goes through the seam.
#include <windows.h>
#include <shellapi.h>

#include "shell/seam/platform.hpp"

namespace veltrisca::shell::webview2 {

HMENU handle_of(const NativeMenu& menu);
UINT command_of(const NativeMenuItem& item);  // its number in WM_COMMAND and the shortcut tables
UINT number_of(const NativeTray& tray);  // its uID in the notification area
// What Shell_NotifyIconW last accepted for the tray: the system has no call that reads an icon
// back.
NOTIFYICONDATAW last_notification(const NativeTray& tray);

}  // namespace veltrisca::shell::webview2

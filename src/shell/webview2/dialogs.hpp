#pragma once
// The questions a page's request puts to the user, as Win32 dialogs. Each has a modal loop, so
// each runs on a job of its own, never inside a runtime handler. GTK's dialogs are answered from
// their signals, so they stay beside them in gtk/page_events.cpp.
#include <windows.h>

#include <filesystem>
#include <optional>

#include "shell/seam/host.hpp"  // SaveQuestion, PermissionQuestion

namespace veltrisca::shell::webview2 {

// The save dialog: the chosen file, or nothing when the user cancelled.
std::optional<std::filesystem::path> ask_for_file(HWND owner, const SaveQuestion& question);
// A yes-or-no question with the question's own button labels; refusing is the default.
bool ask_yes_or_no(HWND owner, const PermissionQuestion& question);

}  // namespace veltrisca::shell::webview2

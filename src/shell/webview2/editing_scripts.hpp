#pragma once
// The scripts the Edit menu's commands run in the page through ExecuteScript (editing.cpp), in
// UTF-8. No Windows header here: the page-script test runs these very scripts in Chromium.
// No GTK twin: WebKitGTK runs editing commands without page scripts.
#include <string>
#include <string_view>

namespace veltrisca::shell::webview2 {

inline constexpr char select_all_script[] = "document.execCommand('selectAll')";
// A cut's second half, once the clipboard holds the selection.
inline constexpr char delete_selection_script[] = "document.execCommand('delete')";
// The selected text of the focused field (none in a password field), or else of the document:
// its value is a string.
extern const char selection_script[];

// Inserts the text where the page's cursor is, as one string literal.
std::string insert_text_script(std::string_view text);

}  // namespace veltrisca::shell::webview2

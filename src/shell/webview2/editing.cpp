// The Edit menu's commands chosen with the mouse (their shortcuts typed in the page are the
// runtime's own, see runtime_keeps_shortcut). A page script may not read or write the clipboard
// without the user's gesture, and never paste: so the clipboard is ours, and the page is only
// asked for its selection, or to insert text, which any script may do.
#include <windows.h>

#include <nlohmann/json.hpp>

#include "shell/webview2/backend.hpp"
#include "shell/webview2/com_object.hpp"
#include "shell/webview2/editing_scripts.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// The text taken from what ExecuteScript gives back (the script's value as JSON).
std::optional<std::wstring> script_text(LPCWSTR result) {
  if (result == nullptr) return std::nullopt;
  const auto value = nlohmann::json::parse(narrow(result), nullptr, false);
  if (!value.is_string()) return std::nullopt;
  return wide(value.get<std::string>());
}

}  // namespace

std::wstring insert_text_script(std::wstring_view text) {
  return wide(insert_text_script(narrow(text)));
}

std::optional<std::wstring> clipboard_text(HWND owner) {
  if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(owner)) return std::nullopt;
  std::optional<std::wstring> text;
  if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text.emplace(chars, ::wcsnlen(chars, ::GlobalSize(data) / sizeof(wchar_t)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

bool set_clipboard_text(HWND owner, std::wstring_view text) {
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (memory == nullptr) return false;
  auto* chars = static_cast<wchar_t*>(::GlobalLock(memory));
  if (chars == nullptr) {
    ::GlobalFree(memory);
    return false;
  }
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = L'\0';
  ::GlobalUnlock(memory);
  bool given = false;
  if (::OpenClipboard(owner)) {
    // The clipboard owns the memory once it took it; not before.
    given = ::EmptyClipboard() && ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    ::CloseClipboard();
  }
  if (!given) ::GlobalFree(memory);
  return given;
}

void WebView2Platform::run_editing_command(std::string_view label, EditingCommand command) {
  NativeWindow* native = find(label);
  if (native == nullptr || !native->view) return;
  web_view_focused(*native);
  ICoreWebView2& view = *native->view.get();
  switch (command) {
    case EditingCommand::select_all:
      view.ExecuteScript(wide(select_all_script).c_str(), nullptr);
      return;
    case EditingCommand::paste:
      if (const auto text = clipboard_text(native->window))
        view.ExecuteScript(insert_text_script(*text).c_str(), nullptr);
      return;
    case EditingCommand::cut:
    case EditingCommand::copy:
      break;
  }
  view.ExecuteScript(
      wide(selection_script).c_str(),
      callback<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, "the page's selection",
          [this, label = std::string(label), cut = command == EditingCommand::cut](
              HRESULT result, LPCWSTR value) -> HRESULT {
            NativeWindow* native = find(label);
            const auto text = SUCCEEDED(result) ? script_text(value) : std::nullopt;
            // Nothing selected copies nothing, as in the page's own copy; a cut deletes only
            // what the clipboard holds now.
            if (native == nullptr || !text || text->empty() ||
                !set_clipboard_text(native->window, *text))
              return S_OK;
            if (cut && native->view)
              native->view->ExecuteScript(wide(delete_selection_script).c_str(), nullptr);
            return S_OK;
          })
          .get());
}

}  // namespace veltrisca::shell::webview2

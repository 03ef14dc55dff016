// The Edit menu's page scripts (editing_scripts.hpp); no GTK twin, as there.
#include "shell/webview2/editing_scripts.hpp"

#include <nlohmann/json.hpp>

namespace veltrisca::shell::webview2 {

const char selection_script[] = R"js((() => {
  const field = document.activeElement;
  // A password field gives nothing, as the page's own copy and cut do.
  if (field instanceof HTMLInputElement && field.type === 'password') return '';
  return field && typeof field.value === 'string' && typeof field.selectionStart === 'number'
    ? field.value.slice(field.selectionStart, field.selectionEnd)
    : String(window.getSelection());
})())js";

std::string insert_text_script(std::string_view text) {
  // Line ends as the page's own paste makes them: the clipboard's CR LF is one break.
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  return "document.execCommand('insertText', false, " + nlohmann::json(lines).dump() + ")";
}

}  // namespace veltrisca::shell::webview2

#include "shell/webview2/webview_scripts.hpp"

#include "shell/page_scripts.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// Calls of our page go to native code as strings; the answers come back as strings, in order.
constexpr char bridge[] = R"js((() => {
  if (window.top !== window || location.protocol !== 'veltrisca:' || location.host !== 'localhost') return;
  const host = window.chrome && window.chrome.webview;
  if (!host) return;
  host.addEventListener('message', (event) => {
    if (typeof event.data === 'string')
      document.dispatchEvent(new CustomEvent('veltrisca:reply', { detail: event.data }));
  });
  document.addEventListener('veltrisca:call', (event) => {
    if (typeof event.detail === 'string') host.postMessage(event.detail);
  });
  // Files dropped here never replace the page: the drop goes to native code with the files,
  // whose paths the browser gives there, and the page gets its drag events back from it.
  const carriesFiles = (event) =>
    !!event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  window.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  }, true);
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    if (typeof host.postMessageWithAdditionalObjects !== 'function') return;
    host.postMessageWithAdditionalObjects(
      JSON.stringify({ drop: { x: event.clientX, y: event.clientY } }), event.dataTransfer.files);
  }, true);
})();
)js";

}  // namespace

std::vector<std::string> webview_scripts(const detail::AppState& app) {
  std::vector<std::string> sources;
  for (auto& script : page_scripts(app)) {
    if (script.world == ScriptWorld::bridge)
      sources.emplace_back(bridge);
    else
      sources.push_back(std::move(script.source));
  }
  return sources;
}

}  // namespace veltrisca::shell::webview2

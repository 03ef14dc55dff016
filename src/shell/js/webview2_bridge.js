// This backend's bridge, injected into every document in the page's own world (WebView2 has no
// script worlds): it acts only in the top frame of our page. Calls of the page go to native code
// as strings; the answers come back as strings, in order.
(() => {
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

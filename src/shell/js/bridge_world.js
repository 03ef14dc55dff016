// Runs in a private script world, injected only into the top frame of our own embedded page:
// the only script that can reach the native message handler.
(() => {
  const handler = window.webkit.messageHandlers.veltrisca;
  const answer = (detail) => document.dispatchEvent(new CustomEvent('veltrisca:reply', { detail }));
  document.addEventListener('veltrisca:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try {
      id = JSON.parse(event.detail).id;
    } catch {
      return;
    }
    handler.postMessage(event.detail).then(answer, (error) =>
      answer(JSON.stringify({ id, ok: false, value: String(error?.message ?? error) })));
  });
})();

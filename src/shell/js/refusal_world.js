// Runs in its own script world in every frame. Pages other than our embedded top-level page get
// an answer to every call, always a refusal, and never reach native code.
(() => {
  if (window.top === window && location.protocol === 'veltrisca:') return;
  document.addEventListener('veltrisca:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    const detail = JSON.stringify({
      id: call.id, ok: false, value: `Command ${call.cmd} not allowed by ACL`,
    });
    document.dispatchEvent(new CustomEvent('veltrisca:reply', { detail }));
  });
})();

// The page's end of the script bridge, in every frame's main world. It holds no privilege: it
// only passes strings to whatever answers in this document (the bridge world of our own page,
// or the refusal world everywhere else).
(() => {
  if (window.__veltrisca_ipc) return;
  const pending = new Map();
  const callbacks = new Map();
  let nextCall = 1;
  let nextCallback = 1;

  document.addEventListener('veltrisca:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(reply?.id);  // JSON's null is no answer either
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.value);
  });

  const ipc = Object.freeze({
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        const detail = JSON.stringify({ id, cmd, args });
        document.dispatchEvent(new CustomEvent('veltrisca:call', { detail }));
      });
    },
    transformCallback(fn, once = false) {
      const id = nextCallback++;
      callbacks.set(id, once ? (arg) => { callbacks.delete(id); fn(arg); } : fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    // Native side: one call per batch of event deliveries, in emission order. An item is
    // [handler, event, id, payload], or [handler, event, id, texts, 1] for a run of text
    // payloads to one listener, joined by line feeds (none of them holds one): each is still
    // handed over on its own.
    deliver(items) {
      for (const [handler, event, id, payload, run] of items) {
        for (const one of run ? payload.split('\n') : [payload]) {
          const fn = callbacks.get(handler);  // a handler may unregister itself
          if (!fn) break;
          try {
            fn({ event, id, payload: one });
          } catch (error) {
            reportError(error);  // one failing handler must not cost the others their events
          }
        }
      }
    },
  });
  Object.defineProperty(window, '__veltrisca_ipc', { value: ipc });
})();

// The shell's script interface on a global object, for pages that prefer it to the raw bridge.
(() => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc || window.__VELTRISCA__) return;
  const listen = async (event, handler) => {
    const handlerId = ipc.transformCallback(handler);
    const eventId = await ipc.invoke('event.listen', { event, handler: handlerId });
    return () => {
      ipc.unregisterCallback(handlerId);
      return ipc.invoke('event.unlisten', { event, eventId });
    };
  };
  Object.defineProperty(window, '__VELTRISCA__', {
    value: {
      core: { invoke: ipc.invoke, transformCallback: ipc.transformCallback },
      event: {
        listen,
        emit: (event, payload) => ipc.invoke('event.emit', { event, payload }),
        emitTo: (target, event, payload) => ipc.invoke('event.emit_to', { target, event, payload }),
      },
    },
  });
})();

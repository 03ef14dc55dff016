// Thin wrappers over the script bridge that the shell injects into every page.

function invoke(command, args = {}) {
  return window.__veltrisca_ipc.invoke(command, args);
}

// Resolves once the shell has confirmed the subscription, with a function that cancels it.
async function listen(event, handler) {
  const ipc = window.__veltrisca_ipc;
  const eventId = await ipc.invoke("event.listen", {
    event,
    handler: ipc.transformCallback(handler),
  });
  return () => ipc.invoke("event.unlisten", { event, eventId });
}

// The URL opener's namespace on the global object.
(() => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc || !window.__VELTRISCA__) return;
  window.__VELTRISCA__.opener = {
    openUrl: (url) => ipc.invoke('opener.open_url', { url }),
    revealItemInDir: (path) => ipc.invoke('opener.reveal_item_in_dir', { path }),
  };
})();

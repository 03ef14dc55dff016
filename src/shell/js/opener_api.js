// The URL opener's namespace and its link handling: an outbound link clicked with Ctrl or Shift
// (or aimed at a new window) opens in the system's handler instead of this window.
(() => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc) return;
  if (window.__VELTRISCA__) {
    window.__VELTRISCA__.opener = {
      openUrl: (url) => ipc.invoke('opener.open_url', { url }),
      revealItemInDir: (path) => ipc.invoke('opener.reveal_item_in_dir', { path }),
    };
  }
  const outbound = /^(https?|mailto|tel):/i;
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || !outbound.test(link.href)) return;
    if (link.target === '_blank' || event.ctrlKey || event.shiftKey) {
      event.preventDefault();
      ipc.invoke('opener.open_url', { url: link.href }).catch(() => {});
    }
  });
})();

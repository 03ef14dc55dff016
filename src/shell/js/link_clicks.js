// Outbound link clicks (http, https, mailto, tel), for both facilities that handle them, in one
// listener. A link aimed at a new window is the child-process facility's: it cancels the click
// and asks for `shell.open`, which pages are not granted, so such a click does nothing. A link
// clicked with Ctrl or Shift is the opener's: it goes to the system's handler within the
// opener's scope, unless another handler cancelled the click first, or it came from another
// button than the primary one, or with Alt or Meta held.
((rules) => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc) return;
  const outbound = /^(https?|mailto|tel):/i;
  window.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || !outbound.test(link.href)) return;
    if (rules.newWindowLinksToShell && link.target === '_blank') {
      event.preventDefault();
      ipc.invoke('shell.open', { path: link.href }).catch(() => {});
      return;
    }
    if (!rules.modifiedLinksToOpener) return;
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    if (link.target === '_blank' || event.ctrlKey || event.shiftKey) {
      event.preventDefault();
      ipc.invoke('opener.open_url', { url: link.href }).catch(() => {});
    }
  });
})

// The child-process facility's namespace and its link handling. Pages are granted none of its
// operations, so its link request is refused; it still cancels the click first, which is why a
// link aimed at a new window does nothing at all.
(() => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc) return;
  if (window.__VELTRISCA__) {
    window.__VELTRISCA__.shell = {
      execute: (program, args, options) => ipc.invoke('shell.execute', { program, args, options }),
      spawn: (program, args, options) => ipc.invoke('shell.spawn', { program, args, options }),
      kill: (pid) => ipc.invoke('shell.kill', { pid }),
      stdinWrite: (pid, buffer) => ipc.invoke('shell.stdin_write', { pid, buffer }),
      open: (path, openWith) => ipc.invoke('shell.open', { path, with: openWith }),
    };
  }
  const outbound = /^(https?|mailto|tel):/i;
  const watch = () => document.body.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || link.target !== '_blank' || !outbound.test(link.href)) return;
    event.preventDefault();
    ipc.invoke('shell.open', { path: link.href }).catch(() => {});
  });
  if (document.body) watch();
  else document.addEventListener('DOMContentLoaded', watch, { once: true });
})();

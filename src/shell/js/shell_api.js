// The child-process facility's namespace on the global object. Pages are granted none of its
// operations: every call here is refused.
(() => {
  const ipc = window.__veltrisca_ipc;
  if (!ipc || !window.__VELTRISCA__) return;
  window.__VELTRISCA__.shell = {
    execute: (program, args, options) => ipc.invoke('shell.execute', { program, args, options }),
    spawn: (program, args, options) => ipc.invoke('shell.spawn', { program, args, options }),
    kill: (pid) => ipc.invoke('shell.kill', { pid }),
    stdinWrite: (pid, buffer) => ipc.invoke('shell.stdin_write', { pid, buffer }),
    open: (path, openWith) => ipc.invoke('shell.open', { path, with: openWith }),
  };
})();

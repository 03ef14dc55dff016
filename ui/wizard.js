// Module scripts are deferred: this runs once the document is parsed, and
// DOMContentLoaded only fires after every deferred script has run, so the
// elements exist now and the handler below cannot miss the event.
const step = document.getElementById("step");
const log = document.getElementById("log");
const err = document.getElementById("err");

let scrollScheduled = false;

function scrollLogToEnd() {
  scrollScheduled = false;
  log.scrollTop = log.scrollHeight;
}

// One text node per line keeps an append independent of the log's size, and
// plain text nodes never parse markup. Reading scrollHeight forces a layout,
// so the scroll waits for a microtask: every delivery of one native batch runs
// in the same script evaluation, and the box scrolls once after the batch.
function appendLine(line) {
  log.append(line + "\n");
  if (!scrollScheduled) {
    scrollScheduled = true;
    queueMicrotask(scrollLogToEnd);
  }
}

document.addEventListener("DOMContentLoaded", async () => {
  // Subscribed before run_setup starts emitting; a failure here is left
  // uncaught so the page stays in its loading state. Never unsubscribed.
  await listen("setup-log", (e) => appendLine(e.payload));
  try {
    await invoke("run_setup");
    step.textContent = "Gata! Pornesc aplicatia...";
    await invoke("launch_app");
  } catch (reason) {
    step.textContent = "A aparut o eroare la instalare.";
    err.textContent = String(reason);
  }
});

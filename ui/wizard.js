// Module scripts are deferred: this runs once the document is parsed, and
// DOMContentLoaded only fires after every deferred script has run, so the
// elements exist now and the handler below cannot miss the event.
const step = document.getElementById("step");
const log = document.getElementById("log");
const err = document.getElementById("err");

const LINES_PER_CHUNK = 256;
const LINE_HEIGHT_PX = 18;  // .log's line height

let chunk = null;
let chunkLines = 0;
let unwritten = [];  // lines of the current batch, with their line feeds
let followingEnd = true;
let scrollRequested = false;

// Reading scrollHeight forces a layout: doing it once per frame, just before the frame is drawn,
// shows the same picture as doing it after every line, for a fraction of the work.
function scrollLogToEnd() {
  scrollRequested = false;
  followingEnd = true;
  log.scrollTop = log.scrollHeight;
}

// A full chunk that scrolls out of view skips layout and paint, standing in with its last known
// height (or one line height per line before it was ever laid out). When a chunk's real height
// arrives and differs, the box is put back on its last line, unless the user scrolled away.
const chunkSizes = new ResizeObserver(() => {
  if (followingEnd) log.scrollTop = log.scrollHeight;
});
for (const type of ["wheel", "keydown", "pointerdown", "touchstart"]) {
  log.addEventListener(type, () => { followingEnd = false; }, { passive: true });
}

function closeChunk(full) {
  full.style.contentVisibility = "auto";
  full.style.containIntrinsicSize = `auto ${LINES_PER_CHUNK * LINE_HEIGHT_PX}px`;
  chunkSizes.observe(full);
}

// Every line of one native batch arrives in the same script evaluation, so they are written
// together in a microtask, before anything can render or read the log: one text node per
// chunk and batch (text nodes are costly here, tens of microseconds each). The log's text is
// still its previous text, the line and a line feed, for every line, in order; text nodes never
// parse markup.
// Lines live in block-level chunks, so layout redoes only the last chunk: one block holding
// every line would be laid out whole after each batch, which made a long log quadratic.
function writeLines() {
  for (let at = 0; at < unwritten.length;) {
    if (!chunk || chunkLines === LINES_PER_CHUNK) {
      if (chunk) closeChunk(chunk);
      chunk = document.createElement("div");
      chunkLines = 0;
      log.append(chunk);
    }
    const count = Math.min(LINES_PER_CHUNK - chunkLines, unwritten.length - at);
    chunk.append(unwritten.slice(at, at + count).join(""));
    chunkLines += count;
    at += count;
  }
  unwritten = [];
  followingEnd = true;
  if (!scrollRequested) {
    scrollRequested = true;
    requestAnimationFrame(scrollLogToEnd);
  }
}

function appendLine(line) {
  if (unwritten.length === 0) queueMicrotask(writeLines);
  unwritten.push(line + "\n");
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

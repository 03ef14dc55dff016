// Module scripts are deferred: this runs once the document is parsed, and
// DOMContentLoaded only fires after every deferred script has run, so the
// elements exist now and the handler below cannot miss the event.
const step = document.getElementById("step");
const log = document.getElementById("log");
const err = document.getElementById("err");

const LINES_PER_CHUNK = 256;
// A chunk also ends once it holds this much text, so a very long line (output without line ends
// comes in lines of up to 1 MiB) sits in a chunk of its own, which is laid out once and then
// skipped like any other full chunk, instead of being laid out again with every later line.
const CHARS_PER_CHUNK = 64 * 1024;
const CHUNKS_PER_SECTION = 32;
const LINE_HEIGHT_PX = 18;  // .log's line height
// While lines keep coming, the log is written (and so laid out and painted) at most this often;
// a line after a quiet spell is written at once.
const FLOOD_WRITE_INTERVAL_MS = 250;

// A line longer than this made of ASCII letters and digits alone (output without line ends
// arrives as lines of up to 1 MiB) is laid out in slices of whole visual lines, each a
// chunk of its own: only the slices in view are ever laid out, where the whole line would cost
// about a second per MiB. The engine itself says how many characters a visual line holds, and the
// slices break exactly where the line would wrap, so the log reads the same.
const SLICED_LINE_MIN = 16 * 1024;
const VISUAL_LINES_PER_SLICE = 256;
// Letters and digits: no two of them give the engine a place to wrap, so the line wraps at the
// box's edge only (punctuation and symbols may break lines of their own accord).
const UNBROKEN_ASCII = /^[A-Za-z0-9]*$/;

const closedChunks = [];  // full chunks not yet merged into a block
let chunk = null;
let chunkLines = 0;
let chunkChars = 0;
let unwritten = [];  // lines not yet written
let lastWrite = -Infinity;
let writeTimer = 0;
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

const linesIn = new WeakMap();  // a full chunk or block: how many lines it holds

function skipWhileOffScreen(full, lines) {
  linesIn.set(full, lines);
  full.style.contentVisibility = "auto";
  full.style.containIntrinsicSize = `auto ${lines * LINE_HEIGHT_PX}px`;
  chunkSizes.observe(full);
}

// The engine checks every element that skips its content on every rendering update, which made
// a long log slower with each chunk: full chunks are therefore merged, CHUNKS_PER_SECTION at a
// time, into one block that skips as a whole. The chunks merged are those above the newest full
// one (at least a chunk away from the last line), so the merge never lays out anything in view.
function mergeOldChunks() {
  const merged = closedChunks.splice(0, CHUNKS_PER_SECTION);
  const block = document.createElement("div");
  merged[0].before(block);
  let lines = 0;
  for (const old of merged) {
    chunkSizes.unobserve(old);
    lines += linesIn.get(old);
    block.append(...old.childNodes);
    old.remove();
  }
  skipWhileOffScreen(block, lines);
}

// Lines are written together: those of one native batch in a microtask, before anything can
// render or read the log, and during a flood those of every batch of the last interval. One text
// node per chunk and write (text nodes are costly here, tens of microseconds each). The log's
// text is still its previous text, the line and a line feed, for every line, in order; text
// nodes never parse markup.
// Lines live in block-level chunks, so layout redoes only the last chunk: one block holding
// every line would be laid out whole after each batch, which made a long log quadratic.
// Characters per visual line of a line without break opportunities, as the engine wraps it in
// the log, or 0 when its font does not give every letter and digit the same width.
let measuredWidth = -1;
let measuredColumns = 0;
function visualLineColumns() {
  if (log.clientWidth === measuredWidth) return measuredColumns;
  const probe = document.createElement("div");
  const text = document.createTextNode("x".repeat(2048));
  probe.append(text);
  log.append(probe);
  const range = document.createRange();
  const lineCount = (end) => {
    range.setStart(text, 0);
    range.setEnd(text, end);
    return range.getClientRects().length;
  };
  let low = 1, high = 2048;  // the first visual line ends after `low` characters
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (lineCount(mid) === 1) low = mid;
    else high = mid - 1;
  }
  const width = (chars) => {
    text.data = chars.repeat(64);
    range.selectNodeContents(text);
    return range.getBoundingClientRect().width;
  };
  const monospace = width("x") === width("W") && width("x") === width("0") && width("x") === width("i");
  probe.remove();
  measuredWidth = log.clientWidth;
  measuredColumns = monospace && low < 2048 ? low : 0;
  return measuredColumns;
}

function closeChunk() {
  if (!chunk) return;
  skipWhileOffScreen(chunk, chunkLines);
  closedChunks.push(chunk);
  if (closedChunks.length > CHUNKS_PER_SECTION) mergeOldChunks();
  chunk = null;
}

function openChunk() {
  chunk = document.createElement("div");
  chunkLines = 0;
  chunkChars = 0;
  log.append(chunk);
}

// Writes a long unbroken line as closed slices of whole visual lines and leaves its end (with its
// line feed) open as the current chunk. False when the log's font does not allow it.
function writeSlicedLine(line) {
  const columns = visualLineColumns();
  if (columns === 0) return false;
  const slice = columns * VISUAL_LINES_PER_SLICE;
  closeChunk();
  let at = 0;
  for (; line.length - at > slice; at += slice) {
    openChunk();
    chunk.append(line.slice(at, at + slice));
    chunkLines = VISUAL_LINES_PER_SLICE;
    closeChunk();
  }
  openChunk();
  chunk.append(line.slice(at) + "\n");
  chunkLines = Math.ceil((line.length - at) / columns);
  chunkChars = CHARS_PER_CHUNK;  // nothing joins it: the next line starts a chunk
  return true;
}

function writeLines() {
  lastWrite = performance.now();
  for (let at = 0; at < unwritten.length;) {
    const first = unwritten[at];
    if (first.length >= SLICED_LINE_MIN && UNBROKEN_ASCII.test(first) && writeSlicedLine(first)) {
      at += 1;
      continue;
    }
    if (!chunk || chunkLines === LINES_PER_CHUNK || chunkChars >= CHARS_PER_CHUNK) {
      closeChunk();
      openChunk();
    }
    // The lines that still fit: at least one, however long; a long line to slice waits for
    // its own turn.
    let end = at;
    do {
      chunkChars += unwritten[end].length + 1;
      chunkLines += 1;
      end += 1;
    } while (end < unwritten.length && chunkLines < LINES_PER_CHUNK &&
             chunkChars + unwritten[end].length < CHARS_PER_CHUNK &&
             unwritten[end].length < SLICED_LINE_MIN);
    chunk.append(unwritten.slice(at, end).join("\n") + "\n");
    at = end;
  }
  unwritten = [];
  followingEnd = true;
  if (!scrollRequested) {
    scrollRequested = true;
    requestAnimationFrame(scrollLogToEnd);
  }
}

// Each write costs a layout and a painted frame whatever it holds (about 100 ms of the web
// process's time with software rendering): while lines keep coming they wait for the interval
// to end, which paints four frames a second instead of one per batch.
function appendLine(line) {
  if (unwritten.length === 0) {
    const wait = lastWrite + FLOOD_WRITE_INTERVAL_MS - performance.now();
    if (wait <= 0) queueMicrotask(writeLines);
    else writeTimer = setTimeout(writeLines, wait);
  }
  unwritten.push(line);
}

// A call settles only after every line emitted before its answer has been delivered: those
// still waiting for the interval are written before the page says how the call ended.
function writeWaitingLines() {
  clearTimeout(writeTimer);
  if (unwritten.length > 0) writeLines();
}

document.addEventListener("DOMContentLoaded", async () => {
  // Subscribed before run_setup starts emitting; a failure here is left
  // uncaught so the page stays in its loading state. Never unsubscribed.
  await listen("setup-log", (e) => appendLine(String(e.payload)));
  try {
    await invoke("run_setup");
    writeWaitingLines();
    step.textContent = "Gata! Pornesc aplicatia...";
    await invoke("launch_app");
  } catch (reason) {
    writeWaitingLines();
    step.textContent = "A aparut o eroare la instalare.";
    err.textContent = String(reason);
  }
});

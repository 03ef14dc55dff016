#!/usr/bin/python3
"""Benchmark harness: the release launcher against the bare reference window (the floor).

Run under Xvfb by scripts/bench.sh, which builds both programs first and holds the shared build
lock for the whole run (the figures need the CPU to themselves). Prints one table.

Every program runs with a fresh temporary HOME and a fresh temporary scripts folder holding
fixture scripts written here; the fixtures record wall-clock marks (time.time()) into files beside
themselves, and the programs print `bench-mark ...` lines on standard error (the launcher's page on
standard output, through the web view's console). No run ever touches the real home folder.

The reference window runs the same flow as the launcher (the same installer, then the same web UI
stand-in, waited for with the same readiness rule and shown at the same address) but shows no
line: launcher and floor run alternately in the same run, so both see the same machine.
"""

import argparse
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
WEB_PORT = 7860
FLOOD_SIZES = (100_000, 1_000_000)
FLOOD_LINE_BYTES = 60  # the line feed included
LONE_LINES = 12

# --- fixture scripts -------------------------------------------------------------------------

# Shared head of every fixture. The first statement takes the time, so "process running" is as
# early as a Python script can say it; marks are written whole (rename) so a reader never sees
# half a number.
FIXTURE_HEAD = '''import time; STARTED = time.time()
import os, sys
HERE = os.path.dirname(os.path.abspath(__file__))

def mark(name, value):
    temp = os.path.join(HERE, name + ".tmp")
    with open(temp, "w") as out:
        out.write(repr(value))
    os.replace(temp, os.path.join(HERE, name))

def wait_for_file(name, timeout):
    deadline = time.time() + timeout
    while not os.path.exists(os.path.join(HERE, name)):
        if time.time() > deadline:
            sys.exit(3)
        time.sleep(0.002)
'''

# Cold start: says it runs, prints a few lines, then stays quiet (so the launcher never moves on
# to launch_app) until the harness ends it.
WIZARD_COLD = FIXTURE_HEAD + '''
mark("installer-started", STARTED)
mark("installer-pid", os.getpid())
for n in range(3):
    print(f"[wizard] pasul {n}", flush=True)
mark("installer-done", time.time())
time.sleep(60)
'''

# Log flood: waits until the harness has sampled the CPU times, then writes a few lone lines apart
# in time (their latency in the page is measured), pauses, and writes `lines` lines of
# FLOOD_LINE_BYTES bytes as fast as it can, in big chunks, and ends well.
def wizard_flood(lines):
    return FIXTURE_HEAD + f'''
import random
mark("installer-pid", os.getpid())
mark("installer-ready", time.time())
wait_for_file("go", 20)
mark("lone-start", time.time())
for n in range({LONE_LINES}):
    print(f"[lone] {{n}}", flush=True)
    time.sleep(0.1 + random.random() / 30)  # any phase against the frame clock
mark("lone-end", time.time())
time.sleep(0.3)
LINES, WIDTH, PER_WRITE = {lines}, {FLOOD_LINE_BYTES}, 1000
filler = "x" * (WIDTH - 1 - 15)  # "[flood] 000000 " is 15 bytes
out = sys.stdout.buffer
first = time.time()
mark("flood-first-line", first)
for start in range(0, LINES, PER_WRITE):
    out.write("".join(f"[flood] {{n:06d}} {{filler}}\\n" for n in range(start, start + PER_WRITE)).encode())
    out.flush()
mark("flood-written", time.time())
'''


# Output without a line end: `mib` MiB of one character, written as fast as the pipe takes it,
# then the installer ends well.
def wizard_unbroken(mib):
    return FIXTURE_HEAD + f'''
mark("installer-pid", os.getpid())
out = sys.stdout.buffer
block = b"x" * (1024 * 1024)
mark("unbroken-first", time.time())
for _ in range({mib}):
    out.write(block)
    out.flush()
mark("installer-end", time.time())
'''


# Demo flow: an installer that prints a handful of lines like the real one, then ends well.
WIZARD_DEMO = FIXTURE_HEAD + '''
mark("installer-pid", os.getpid())
for n in range(10):
    print(f"[wizard] pasul {n}: pregatesc mediul", flush=True)
    time.sleep(0.02)
'''

# Started by launch_app after run_setup has answered; the first act is the mark. Nothing listens,
# so the launcher keeps probing the port until the harness ends it.
WEB_MARK_ONLY = FIXTURE_HEAD + '''
mark("web-started", STARTED)
mark("web-pid", os.getpid())
'''

# The fixture web UI: starts listening on 127.0.0.1:7860 after a delay, serves a tiny page whose
# load event asks for /shown, and records when listen() returned, the first GET and /shown.
WEB_DEMO = FIXTURE_HEAD + f'''
mark("web-pid", os.getpid())
mark("web-started", STARTED)
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>web ui</title></head>"
        b"<body><h1>web ui</h1><script>addEventListener('load', () => fetch('/shown'))</script>"
        b"</body></html>")
time.sleep(float(open(os.path.join(HERE, "listen-delay")).read()))

class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        now = time.time()
        if self.path == "/shown":
            if not os.path.exists(os.path.join(HERE, "web-shown")):
                mark("web-shown", now)
            body = b"ok"
        else:
            if not os.path.exists(os.path.join(HERE, "web-first-get")):
                mark("web-first-get", now)
            body = PAGE
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

class Server(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True

try:
    server = Server(("127.0.0.1", {WEB_PORT}), Handler)  # bind and listen()
except OSError as error:
    mark("web-listen-failed", str(error))
    sys.exit(1)
mark("web-listening", time.time())
server.serve_forever()
'''


# --- processes -------------------------------------------------------------------------------

def proc_stat(pid):
    """(ppid, utime+stime ticks, start time) of a live process, or None (a zombie is not live)."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    if fields[0] in ("Z", "X"):
        return None
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def cpu_seconds(pid):
    stat = proc_stat(pid)
    return None if stat is None else stat[1] / CLOCK_TICK


def context_switches(pid):
    """Voluntary and involuntary context switches of every thread of a live process, summed."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            for line in Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def peak_rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def descendants(root):
    """Every live descendant of root, as {pid: start time}."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat:
                children.setdefault(stat[0], []).append((int(entry), stat[2]))
    found, todo = {}, [root]
    while todo:
        for pid, started in children.get(todo.pop(), []):
            if pid not in found:
                found[pid] = started
                todo.append(pid)
    return found


def all_cpu():
    """{pid: (start time, cpu ticks)} of every live process."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat:
                found[int(entry)] = (stat[2], stat[1])
    return found


def foreign_cpu(before, after, ours):
    """CPU seconds that processes outside the benchmark used between two all_cpu() snapshots
    (those that began and ended in between are missed): the machine is shared."""
    ticks = 0
    for pid, (started, cpu) in after.items():
        if pid in ours:
            continue
        if pid in before and before[pid][0] == started:
            ticks += cpu - before[pid][1]
        elif pid not in before:
            ticks += cpu
    return ticks / CLOCK_TICK


def web_processes(root):
    return [pid for pid in descendants(root) if process_name(pid).startswith("WebKitWebProces")]


def wait_for(predicate, timeout, interval=0.005):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def still_running(pid, started=None):
    """pid is live and, when started is given, still the process that began then."""
    stat = proc_stat(pid)
    return stat is not None and (started is None or stat[2] == started)


def end_process(pid, started=None):
    """SIGTERM, then SIGKILL; only while pid is still the process we knew (same start time)."""
    def same():
        return still_running(pid, started)

    for sig, grace in ((signal.SIGTERM, 1.0), (signal.SIGKILL, 2.0)):
        if not same():
            return
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        wait_for(lambda: not same(), grace)


class Program:
    """One run of the launcher or the reference, reading its bench-mark lines."""

    def __init__(self, argv, scripts, home, extra_env=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or k == "XDG_RUNTIME_DIR"}
        env.update(HOME=str(home), VELTRISCA_SCRIPTS=str(scripts), VELTRISCA_PYTHON="/usr/bin/python3")
        env.update(extra_env or {})
        self.scripts = Path(scripts)
        self.marks = {}
        self.stalls = []  # (stall ms, wall-clock end)
        self.steps = {}  # start-up step -> wall-clock end
        self.other_lines = []
        self.lock = threading.Lock()
        self.cpu_snapshot = all_cpu()
        self.foreign = None
        self.exec_time = time.time()
        self.frames = []  # (emission -> next frame ms, events in the delivery, wall-clock frame time)
        # Standard output too: the page's console (the launcher's web process) writes there.
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self.start_stat = proc_stat(self.pid)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    FRAME = re.compile(r"bench-mark emission-to-frame-ms ([0-9.]+) events ([0-9]+) at ([0-9.]+)")

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            parts = line.split()
            frame = self.FRAME.search(line)
            with self.lock:
                if frame:
                    self.frames.append((float(frame[1]), int(frame[2]), float(frame[3])))
                elif len(parts) == 3 and parts[:2] == ["bench-mark", "page-loaded"]:
                    self.marks.setdefault("page-loaded", float(parts[2]))
                elif len(parts) == 3 and parts[:2] == ["bench-mark", "max-stall-ms"]:
                    self.marks["max-stall-ms"] = float(parts[2])
                elif len(parts) == 4 and parts[:2] == ["bench-mark", "step"]:
                    self.steps.setdefault(parts[2], float(parts[3]))
                elif len(parts) == 5 and parts[:2] == ["bench-mark", "stall-ms"]:
                    self.stalls.append((float(parts[2]), float(parts[4])))
                else:
                    self.other_lines = (self.other_lines + [line])[-20:]

    def mark(self, name):
        with self.lock:
            return self.marks.get(name)

    def file_mark(self, name):
        path = self.scripts / name
        try:
            return float(path.read_text())
        except (OSError, ValueError):
            return None

    def wait_mark(self, name, timeout):
        return wait_for(lambda: self.mark(name), timeout)

    def wait_file(self, name, timeout):
        return wait_for(lambda: self.file_mark(name), timeout)

    def alive(self):
        return self.process.poll() is None

    def end(self):
        """Ends the program, everything it started, and the fixtures that recorded their pid."""
        family = descendants(self.pid)
        # Ours: xvfb-run's tree (Xvfb, this harness and what it started) and the fixtures.
        ours = set(descendants(os.getppid())) | {os.getppid()}
        for name in ("installer-pid", "web-pid"):
            if self.file_mark(name):
                ours.add(int(self.file_mark(name)))
        self.foreign = foreign_cpu(self.cpu_snapshot, all_cpu(), ours)
        end_process(self.pid)
        try:
            self.process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            pass
        for name in ("installer-pid", "web-pid"):
            pid = self.file_mark(name)
            if pid:
                end_process(int(pid))
        # WebKit's helpers leave on their own once the UI process is gone; give them a moment.
        wait_for(lambda: not any(still_running(p, s) for p, s in family.items()), 2)
        for pid, started in family.items():
            end_process(pid, started)
        self.reader.join(timeout=2)

    def failure(self, what):
        tail = "\n    ".join(self.other_lines[-5:])
        return f"{what} (pid {self.pid}, exit {self.process.poll()}){': ' + chr(10) + '    ' + tail if tail else ''}"


class WebProcessWatch:
    """Samples a program's web processes on a thread: CPU used since the start of the watch (a
    process that appears later counts whole), and the largest peak RSS seen. Sampling keeps the
    figures of a process that leaves before the end (the wizard's, once the web UI replaces it)."""

    def __init__(self, root, interval=0.1, rescan_every=5):
        self.root = root
        self.interval = interval
        self.rescan_every = rescan_every  # looking for new processes reads all of /proc: less often
        self.pids = set(web_processes(root))
        self.start = {pid: cpu_seconds(pid) or 0.0 for pid in self.pids}
        self.last = dict(self.start)
        self.peak = {}
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _sample(self, rescan):
        if rescan:
            self.pids |= set(web_processes(self.root))
        for pid in self.pids:
            cpu = cpu_seconds(pid)
            if cpu is not None:
                self.last[pid] = cpu
                self.start.setdefault(pid, 0.0)
            rss = peak_rss_kib(pid)
            if rss:
                self.peak[pid] = max(self.peak.get(pid, 0), rss)

    def _run(self):
        count = 0
        while not self.done.wait(self.interval):
            count += 1
            self._sample(count % self.rescan_every == 0)

    def stop(self):
        self.done.set()
        self.thread.join()
        self._sample(True)

    def cpu(self):
        return sum(self.last[pid] - self.start[pid] for pid in self.last)

    def peak_rss_kib(self):
        return max(self.peak.values(), default=None)


class Workspace:
    """Temporary HOME and scripts folders, fresh for every run, removed at the end."""

    def __init__(self, root):
        self.root = Path(root)
        self.count = 0

    def make(self, wizard, web):
        self.count += 1
        run = self.root / f"run{self.count:03d}"
        scripts, home = run / "scripts", run / "home"
        scripts.mkdir(parents=True)
        home.mkdir()
        (scripts / "wizard.py").write_text(wizard)
        (scripts / "web.py").write_text(web)
        return scripts, home


# --- measurements ----------------------------------------------------------------------------

class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.errors = []

    def launcher(self, scripts, home, extra_env=None):
        return Program([self.args.launcher], scripts, home, extra_env)

    def reference(self, scripts, home):
        return Program([self.args.reference, self.args.dist, str(scripts), "/usr/bin/python3"],
                       scripts, home)

    def attempt(self, run, *args):
        """One run; a harness fault there costs that run only."""
        try:
            return run(*args)
        except Exception as error:  # noqa: BLE001 - reported in the table's failure lines
            self.errors.append(f"{run.__name__}: {type(error).__name__}: {error}")
            return None

    def settle(self):
        time.sleep(0.3)  # let the previous run's processes leave the CPU

    def cold_run(self, make_program):
        """exec -> page loaded, exec -> installer running, and peak RSS once the installer ran."""
        scripts, home = self.work.make(WIZARD_COLD, WEB_MARK_ONLY)
        program = make_program(scripts, home)
        try:
            loaded = program.wait_mark("page-loaded", 20)
            installer = program.wait_file("installer-started", 20)
            done = program.wait_file("installer-done", 10)
            if not (loaded and installer and done):
                self.errors.append(program.failure("cold start: a mark did not come"))
                return None
            time.sleep(0.2)
            webs = web_processes(program.pid)
            with program.lock:
                steps = {name: at - program.exec_time for name, at in program.steps.items()}
            steps["page-loaded"] = loaded - program.exec_time
            steps["installer-started"] = installer - program.exec_time
            result = {
                "steps": steps,
                "loaded": loaded - program.exec_time,
                "installer": installer - program.exec_time,
                "rss": peak_rss_kib(program.pid),
                "web_rss": max((peak_rss_kib(p) or 0 for p in webs), default=None),
            }
        finally:
            program.end()
            self.settle()
        result["foreign"] = program.foreign
        return result

    def cold_start(self, runs):
        results = {"launcher": [], "reference": []}
        makers = {"launcher": self.launcher, "reference": self.reference}
        # One discarded run of each first, so neither pays for cold file caches.
        for name in makers:
            self.attempt(self.cold_run, makers[name])
        for _ in range(runs):
            for name in ("launcher", "reference"):
                result = self.attempt(self.cold_run, makers[name])
                if result:
                    results[name].append(result)
        return results

    def flood_run(self, kind, lines):
        """One flood through the whole flow: the flood's first line -> the web UI's first request,
        with the CPU times, the web processes' peak memory and (launcher) the UI stalls and the
        lone lines' latency in the page."""
        scripts, home = self.work.make(wizard_flood(lines), WEB_DEMO)
        (scripts / "listen-delay").write_text("0")
        program = self.launcher(scripts, home) if kind == "launcher" else self.reference(scripts, home)
        timeout = self.args.flood_timeout * lines / 100_000
        try:
            if not program.wait_mark("page-loaded", 20) or not program.wait_file("installer-ready", 20):
                self.errors.append(program.failure(f"{kind} flood: the installer did not start"))
                return None
            time.sleep(0.5)  # start-up work done; the flood gets a quiet UI thread
            webs = WebProcessWatch(program.pid)
            cpu_before = cpu_seconds(program.pid)
            switches_before = context_switches(program.pid)
            (scripts / "go").write_text("")
            first = program.wait_file("flood-first-line", 20)
            first_get = program.wait_file("web-first-get", timeout) if first else None
            cpu_after = cpu_seconds(program.pid)
            switches = context_switches(program.pid) - switches_before
            rss = peak_rss_kib(program.pid)
            webs.stop()
            if not (first and first_get):
                failed = (scripts / "web-listen-failed").exists()
                self.errors.append(program.failure(
                    f"{kind} flood of {lines} lines: no web UI request within {timeout:.0f} s"
                    + (" (7860 taken)" if failed else "")))
                return None
            written = program.file_mark("flood-written")
            lone = (program.file_mark("lone-start"), program.file_mark("lone-end"))
            time.sleep(0.05)  # the stall that ended last may still be on its way
            with program.lock:
                stalls = [ms for ms, at in program.stalls if first <= at <= first_get + 0.05]
                lone_frames = [ms for ms, events, at in program.frames
                               if lone[0] and lone[0] <= at <= lone[1] + 0.2 and events == 1]
            web_started = program.file_mark("web-started")
            result = {
                "flood": first_get - first,
                # The answer, the page's launch_app and web.py's first statement.
                "answered": web_started - first if web_started else None,
                "written": written - first if written else None,
                "cpu": cpu_after - cpu_before,
                "web_cpu": webs.cpu(),
                "web_rss": webs.peak_rss_kib(),
                "rss": rss,
                "switches": switches,
                "stall": max(stalls, default=0.0),
                "lone": lone_frames,
            }
        finally:
            program.end()
            self.settle()
        result["foreign"] = program.foreign
        return result

    def unbroken_run(self, mib):
        """Output without a line end through the whole flow: the installer's end -> the web UI's
        first request, and the web processes' peak memory."""
        scripts, home = self.work.make(wizard_unbroken(mib), WEB_DEMO)
        (scripts / "listen-delay").write_text("0")
        program = self.launcher(scripts, home)
        timeout = 60 + 10 * mib
        try:
            webs = WebProcessWatch(program.pid)
            end = program.wait_file("installer-end", timeout)
            first_get = program.wait_file("web-first-get", timeout) if end else None
            webs.stop()
            if not (end and first_get):
                self.errors.append(program.failure(
                    f"unbroken output of {mib} MiB: no web UI request within {timeout} s"))
                return None
            return {"after_end": first_get - end,
                    "writing": end - program.file_mark("unbroken-first"),
                    "web_rss": webs.peak_rss_kib(), "web_cpu": webs.cpu()}
        finally:
            program.end()
            self.settle()

    def demo_run(self, idle_seconds=0.0):
        """The whole flow to the fixture web UI: readiness latency and peak RSS (and idle CPU)."""
        scripts, home = self.work.make(WIZARD_DEMO, WEB_DEMO)
        # Any phase of the launcher's probing against the listen time is as likely as any other.
        (scripts / "listen-delay").write_text(f"{random.uniform(0.2, 0.6):.3f}")
        extra = {"VELTRISCA_BENCH_NO_STALL_MONITOR": "1"} if idle_seconds else None
        program = self.launcher(scripts, home, extra)
        try:
            shown = program.wait_file("web-shown", 30)
            if not shown:
                failed = (scripts / "web-listen-failed").exists()
                self.errors.append(program.failure(
                    "demo flow: the web UI was not shown" + (" (7860 taken)" if failed else "")))
                return None
            listening = program.file_mark("web-listening")
            first_get = program.file_mark("web-first-get")
            result = {"readiness": first_get - listening, "shown": shown - program.exec_time}
            if idle_seconds:
                webs = web_processes(program.pid)
                cpu_before = cpu_seconds(program.pid)
                web_before = {p: cpu_seconds(p) for p in webs}
                time.sleep(idle_seconds)
                result["idle_cpu"] = cpu_seconds(program.pid) - cpu_before
                result["idle_web_cpu"] = sum((cpu_seconds(p) or 0) - (v or 0) for p, v in web_before.items())
            else:
                time.sleep(0.3)
            webs = web_processes(program.pid)
            result["rss"] = peak_rss_kib(program.pid)
            result["web_rss"] = max((peak_rss_kib(p) or 0 for p in webs), default=None)
            result["web_count"] = len(webs)
        finally:
            program.end()
            self.settle()
        result["foreign"] = program.foreign
        return result


# --- the table -------------------------------------------------------------------------------

def spread(values, scale=1.0, digits=0):
    values = [v * scale for v in values if v is not None]
    if not values:
        return "n/a"
    fmt = f"{{:.{digits}f}}"
    return f"{fmt.format(statistics.median(values))} [{fmt.format(min(values))}-{fmt.format(max(values))}]"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratio(a, b):
    return f"{a / b:.2f}x" if a and b else "n/a"


def port_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def paired_difference(launcher, floor, key, scale=1000, digits=0):
    """Median of the launcher minus median of the floor, and the spread of the run-by-run
    differences (runs paired in the order they alternated)."""
    lv = [r[key] for r in launcher if r[key] is not None]
    fv = [r[key] for r in floor if r[key] is not None]
    if not lv or not fv:
        return "n/a"
    pairs = [(a - b) * scale for a, b in zip(lv, fv)]
    return (f"{(statistics.median(lv) - statistics.median(fv)) * scale:.{digits}f} "
            f"[{min(pairs):.{digits}f}..{max(pairs):.{digits}f}]")


def flood_rounds(bench, lines, runs, budget, progress):
    """Launcher and floor alternately, the order swapped every round so neither always follows
    the other; stops early (after 5 rounds at least) once the budget is spent."""
    results = {"launcher": [], "floor": []}
    began = time.monotonic()
    for n in range(runs):
        if n >= 5 and time.monotonic() - began > budget:
            break
        progress(f"  {lines:,} lines, round {n + 1}")
        for kind in (("launcher", "floor") if n % 2 == 0 else ("floor", "launcher")):
            result = bench.attempt(bench.flood_run, kind, lines)
            if result:
                results[kind].append(result)
    return results


def flood_rows(flood, lines):
    L, F = flood["launcher"], flood["floor"]
    size = f"{lines // 1000:,}k" if lines < 1_000_000 else f"{lines // 1_000_000}M"
    rows = [(f"2 flood {size}: flood start -> web UI's first request (ms)",
             spread([r["flood"] for r in L], 1000), spread([r["flood"] for r in F], 1000),
             paired_difference(L, F, "flood"),
             f"n={len(L)}/{len(F)}; installer wrote all in {spread([r['written'] for r in L + F], 1000)} ms"),
            (f"2 flood {size}: UI-process CPU per line (us)",
             spread([r["cpu"] for r in L], 1e6 / lines, 2), spread([r["cpu"] for r in F], 1e6 / lines, 2),
             paired_difference(L, F, "cpu", 1e6 / lines, 2),
             f"utime+stime of the launcher / the bare window, {1000 // CLOCK_TICK} ms ticks"),
            (f"2 flood {size}: web process CPU (ms)",
             spread([r["web_cpu"] for r in L], 1000), spread([r["web_cpu"] for r in F], 1000),
             paired_difference(L, F, "web_cpu"),
             f"every WebKitWebProcess; launcher per line: {spread([r['web_cpu'] for r in L], 1e6 / lines, 2)} us"),
            (f"2 flood {size}: web process peak RSS (MiB)",
             spread([r["web_rss"] for r in L], 1 / 1024, 1), spread([r["web_rss"] for r in F], 1 / 1024, 1),
             paired_difference(L, F, "web_rss", 1 / 1024), "largest VmHWM of the web processes"),
            (f"2 flood {size}: longest UI-thread stall (ms)", spread([r["stall"] for r in L]), "", "",
             "5 ms timer on the launcher's UI thread, from flood start to the request; "
             f"other processes' CPU per run: {spread([r['foreign'] for r in L + F], 1000)} ms")]
    return rows


# Start-up steps in the order they happen; the floor takes those it has (no configuration, no
# page call).
START_UP_STEPS = (
    ("main", "exec -> main() entered (loading, static set-up)"),
    ("configuration", "configuration built (its own thread)"),
    ("gtk", "display open (gtk_init)"),
    ("web-context", "web context, local scheme"),
    ("window", "window and web view created, page load started"),
    ("page-requested", "web process up, first page request"),
    ("page-loaded", "page loaded"),
    ("run_setup", "page's scripts ran, run_setup called"),
    ("installer-spawned", "installer spawned"),
    ("installer-started", "installer's first statement"),
)


def step_rows(launcher_runs, floor_runs):
    """One row a start-up step: exec -> its end, and in the notes what the step itself took."""
    rows = []
    previous = {"launcher": None, "floor": None}
    for name, label in START_UP_STEPS:
        values = {}
        for kind, runs in (("launcher", launcher_runs), ("floor", floor_runs)):
            values[kind] = [r["steps"][name] for r in runs if name in r["steps"]]
        lv, rv = values["launcher"], values["floor"]
        if not lv and not rv:
            continue
        costs = []
        for kind, v in (("launcher", lv), ("floor", rv)):
            if v and previous[kind] is not None:
                costs.append(f"{kind} {1000 * (median(v) - previous[kind]):.0f}")
            if v:
                previous[kind] = median(v)
        rows.append((f"1 step: exec -> {name} (ms)", spread(lv, 1000) if lv else "",
                     spread(rv, 1000) if rv else "",
                     f"{1000 * (median(lv) - median(rv)):+.0f}" if lv and rv else "",
                     label + (f"; step took (medians) {', '.join(costs)} ms" if costs else "")))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--dist", required=True, help="the page files the reference serves")
    parser.add_argument("--runs", type=int, default=10, help="cold-start alternations")
    parser.add_argument("--flood-runs", type=int, default=5, help="flood rounds per size (5 at least)")
    parser.add_argument("--quick", action="store_true", help="3 runs of each, 100k lines only")
    parser.add_argument("--flood-timeout", type=float, default=60,
                        help="seconds per flood run, per 100,000 lines")
    parser.add_argument("--flood-budget", type=float, default=300,
                        help="seconds per flood size after which no further round starts")
    parser.add_argument("--idle-runs", type=int, default=1)
    parser.add_argument("--flood-only", action="store_true",
                        help="only the log flood rows (for working on that path)")
    parser.add_argument("--sizes", default=",".join(str(n) for n in FLOOD_SIZES),
                        help="flood sizes in lines, comma-separated")
    parser.add_argument("--unbroken", default="",
                        help="only output without a line end: sizes in MiB, comma-separated "
                             "(for example 1,16,100)")
    args = parser.parse_args()
    runs = 3 if args.quick else args.runs
    flood_runs = 3 if args.quick else max(args.flood_runs, 5)
    sizes = [int(n) for n in args.sizes.split(",")] if not args.quick else [FLOOD_SIZES[0]]
    if not os.environ.get("DISPLAY"):
        sys.exit("run_bench.py needs a display (scripts/bench.sh runs it under xvfb-run)")

    work_root = tempfile.mkdtemp(prefix="veltrisca-bench-")
    bench = Bench(args, Workspace(work_root))
    rows = []
    notes = []
    began = time.monotonic()
    try:
        def progress(text):
            print(f"[{time.monotonic() - began:5.1f} s] {text}", file=sys.stderr, flush=True)

        def other_load(results):
            return f"other processes' CPU per run: {spread([r['foreign'] for r in results], 1000)} ms"

        if args.unbroken:
            if not port_free(WEB_PORT):
                sys.exit(f"127.0.0.1:{WEB_PORT} is taken")
            for mib in (int(n) for n in args.unbroken.split(",")):
                progress(f"output without a line end, {mib} MiB, {flood_runs} runs")
                results = [r for r in (bench.attempt(bench.unbroken_run, mib)
                                       for _ in range(flood_runs)) if r]
                rows.append((f"7 unbroken {mib} MiB: installer's end -> web UI's first request (ms)",
                             spread([r["after_end"] for r in results], 1000), "", "",
                             f"n={len(results)}; the installer wrote it all in "
                             f"{spread([r['writing'] for r in results], 1000)} ms"))
                rows.append((f"7 unbroken {mib} MiB: web process peak RSS (MiB)",
                             spread([r["web_rss"] for r in results], 1 / 1024, 1), "", "",
                             f"web process CPU {spread([r['web_cpu'] for r in results], 1000)} ms"))
            return print_table(rows, notes, bench.errors)

        R = []
        if not args.flood_only:
            progress(f"cold start, {runs} runs each, alternating")
            cold = bench.cold_start(runs)
            L, R = cold["launcher"], cold["reference"]
            for key, label in (("loaded", "exec -> wizard page loaded"),
                               ("installer", "exec -> installer running")):
                lv, rv = [r[key] for r in L], [r[key] for r in R]
                rows.append((f"1 cold start: {label} (ms)", spread(lv, 1000), spread(rv, 1000),
                             ratio(median(lv), median(rv)),
                             f"n={len(lv)}/{len(rv)}" + ("" if key == "loaded" else "; " + other_load(L + R))))

            rows += step_rows(L, R)

        if port_free(WEB_PORT):
            lone = []
            for lines in sizes:
                progress(f"log flood of {lines:,} lines, launcher and floor alternately")
                flood = flood_rounds(bench, lines, flood_runs, args.flood_budget, progress)
                rows += flood_rows(flood, lines)
                lone += [ms for r in flood["launcher"] for ms in r["lone"]]
            rows.append(("2 lone line: emission -> next frame in the page (ms)",
                         spread(lone, 1, 1), "", "",
                         f"n={len(lone)} lines 100-133 ms apart; 90th percentile "
                         f"{statistics.quantiles(lone, n=10)[-1] if len(lone) > 1 else float('nan'):.1f} ms; "
                         "requestAnimationFrame after the delivery ran"))
        else:
            notes.append(f"127.0.0.1:{WEB_PORT} is taken: the flood rows are skipped")
        if args.flood_only:
            return print_table(rows, notes, bench.errors)

        demo = []
        if port_free(WEB_PORT):
            progress(f"demo flow (readiness, memory), {runs} runs")
            demo = [r for r in (bench.attempt(bench.demo_run) for _ in range(runs)) if r]
        else:
            notes.append(f"127.0.0.1:{WEB_PORT} is taken: rows 3 (launcher), 4 and 5 skipped")

        web_counts = sorted({r["web_count"] for r in demo})
        lv, rv = [r["rss"] for r in demo], [r["rss"] for r in R]
        rows.append(("3 peak RSS: UI process (MiB)", spread(lv, 1 / 1024, 1), spread(rv, 1 / 1024, 1),
                     ratio(median(lv), median(rv)),
                     "launcher: wizard -> web UI shown; floor: page + installer"))
        lv, rv = [r["web_rss"] for r in demo], [r["web_rss"] for r in R]
        rows.append(("3 peak RSS: web process (MiB)", spread(lv, 1 / 1024, 1), spread(rv, 1 / 1024, 1),
                     ratio(median(lv), median(rv)), f"largest live WebKitWebProcess; launcher had {web_counts}"))
        lv = [r["rss"] for r in L]
        rows.append(("3 peak RSS: UI process, wizard phase (MiB)", spread(lv, 1 / 1024, 1),
                     spread([r["rss"] for r in R], 1 / 1024, 1),
                     ratio(median(lv), median([r["rss"] for r in R])), "like for like: cold-start runs"))
        rows.append(("4 readiness: listen -> first GET (ms)", spread([r["readiness"] for r in demo], 1000),
                     "", "", f"n={len(demo)}; listen after a random 0.2-0.6 s; " + other_load(demo)))
        rows.append(("  exec -> web UI shown (ms)", spread([r["shown"] for r in demo], 1000), "", "",
                     "page load event of the web UI"))

        idle = []
        if demo:
            progress(f"idle, {args.idle_runs} run(s) of 10 s")
            idle = [r for r in (bench.attempt(bench.demo_run, 10) for _ in range(args.idle_runs)) if r]
        rows.append(("5 idle: launcher CPU in 10 s (ms)", spread([r["idle_cpu"] for r in idle], 1000), "", "",
                     f"n={len(idle)}, stall monitor off; web process: "
                     f"{spread([r['idle_web_cpu'] for r in idle], 1000)} ms"))

        stripped = Path(work_root) / "veltrisca.stripped"
        shutil.copy(args.launcher, stripped)
        subprocess.run(["strip", str(stripped)], check=True)
        size = stripped.stat().st_size
        rows.append(("6 stripped binary", f"{size} B = {size / 1e6:.2f} MB ({size / 2**20:.2f} MiB)", "", "", ""))
        progress("done")
        return print_table(rows, notes, bench.errors)
    finally:
        shutil.rmtree(work_root, ignore_errors=True)


def print_table(rows, notes, errors):
    header = ("figure", "launcher median [min-max]", "floor median [min-max]",
              "difference (ratio for 1 and 3)", "notes")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    for note in notes:
        print(note)
    for error in errors:
        print("failed run:", error)
    return 0


if __name__ == "__main__":
    sys.exit(main())

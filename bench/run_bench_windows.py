#!/usr/bin/python3
"""Benchmark: a log flood through veltrisca.exe under Wine, beside the Linux launcher's.

Run under Xvfb by scripts/bench.sh --windows, which builds the windows tree and the Linux bench
launcher first and holds the shared build lock for the whole run. Prints one table.

Windows: the release veltrisca.exe (as the installer ships it) runs in a private Wine prefix
beside the stand-in WebView2 runtime (tests/windows/standin/), which completes every
ExecuteScript at once and, in its quiet mode, logs each script as its size and counts and stamps
every entry with the wall-clock time. The harness plays our page (listen, then run_setup); the
stand-in python.exe is the installer: it marks its start, writes the lines (60 bytes with the
line feed, as the Linux flood) and marks its end. Figures per run: the installer's start ->
run_setup's answer (the stand-in's stamp of its PostWebMessageAsString), the ExecuteScript
deliveries and the lines they carried, the CPU of the veltrisca.exe process (the stand-in runs
inside it) and of the prefix's wineserver, apart, and the launcher's peak memory (VmHWM).

Linux: the bench launcher's flood of the same size (run_bench.py's flood_run), alternating with
the Windows runs, so both see the same machine.
"""

import argparse
import bisect
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests/windows/standin"))
import run_bench as rb  # noqa: E402
from standin import Launcher, windows_path  # noqa: E402

DELIVERY_HEAD = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver("
# What the stand-in counts in each script: a line feed inside a run of lines (as the script
# spells it), and the start of a setup-log item (each item holds one line or a run of them).
LINE_FEED, ITEM = "\\n", ',"setup-log",'
ANSWER = "ICoreWebView2::PostWebMessageAsString"


def wineserver_of(prefix):
    """The pid of the wineserver serving `prefix` (wine-run.sh --start left it running)."""
    return process_named("wineserver64", f"WINEPREFIX={prefix}") or \
        process_named("wineserver", f"WINEPREFIX={prefix}")


def process_named(name, environment):
    """A live process called `name` whose environment holds `environment` ("NAME=value"): Wine
    starts a program's children as processes of its own, not always below the parent."""
    wanted = environment.encode()
    for entry in os.listdir("/proc"):
        if entry.isdigit() and rb.process_name(int(entry)) == name:
            try:
                if wanted in Path(f"/proc/{entry}/environ").read_bytes().split(b"\0"):
                    return int(entry)
            except OSError:
                pass
    return None


def thread_cpu(pid):
    """{thread id: CPU seconds} of a live process."""
    found = {}
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            text = Path(f"/proc/{pid}/task/{task}/stat").read_text()
            fields = text[text.rindex(")") + 2:].split()
            found[int(task)] = (int(fields[11]) + int(fields[12])) / rb.CLOCK_TICK
    except OSError:
        pass
    return found


class Sampler:
    """The last CPU figure of a process that may end before the harness looks (the installer)."""

    def __init__(self, name, environment, interval=0.05):
        self.name, self.environment, self.interval = name, environment, interval
        self.cpu = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        pid = None
        while not self.done.wait(self.interval):
            pid = pid or process_named(self.name, self.environment)
            if pid:
                cpu = rb.cpu_seconds(pid)
                if cpu is not None:
                    self.cpu = cpu

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.cpu


def page_call(launcher, call_id, command, args=None):
    text = json.dumps({"id": call_id, "cmd": command, "args": args or {}})
    return launcher.send({"op": "message", "text": text})


def answer_to(call_id):
    return lambda e: e.get("call") == ANSWER and json.loads(e["text"]).get("id") == call_id


def delivery_counts(entry):
    """(line feeds, items) of a delivery, from the quiet log's counts or the whole script."""
    if "counts" in entry:
        return entry["counts"][LINE_FEED], entry["counts"][ITEM]
    return entry["script"].count(LINE_FEED), entry["script"].count(ITEM)


def windows_run(folder, lines, quiet=True, profile=None, probes=None):
    """One flood through veltrisca.exe; `quiet` False logs every script whole, as the tests do
    (to measure what that logging costs); `profile` a file for perf's samples of the launcher."""
    wizard = [{"mark": "installer-started"},
              {"numbered_lines": "[flood] ", "count": lines, "width": rb.FLOOD_LINE_BYTES - 1},
              {"mark": "installer-written"}, {"exit": 0}]
    config = {"quiet_scripts": [LINE_FEED, ITEM]} if quiet else {}
    launcher = Launcher(folder, os.environ["DISPLAY"], config,
                        scripts={"wizard.py": wizard, "web.py": [{"exit": 0}]})
    try:
        launcher.started()
        channel = "VELTRISCA_STANDIN=" + windows_path(launcher.channel)
        pid = process_named("veltrisca.exe", channel) or launcher.process.pid
        server = wineserver_of(os.environ["VELTRISCA_WINEPREFIX"])
        after = page_call(launcher, 1, "event.listen", {"event": "setup-log", "handler": 1})
        launcher.wait_for(answer_to(1), after=after, what="the listen call's answer")
        time.sleep(0.5)  # start-up work done
        before = {"cpu": rb.cpu_seconds(pid), "server": rb.cpu_seconds(server) if server else None,
                  "rss": rb.peak_rss_kib(pid), "threads": thread_cpu(pid),
                  "switches": rb.context_switches(pid)}
        counters = []
        if profile:
            counters = [subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        for command in (
                ["perf", "record", "-q", "-F", "499", "-p", str(pid), "-o", str(profile)],
                ["perf", "stat", "-x", ",", "-e", ",".join(SYSCALL_EVENTS), "-p", str(pid),
                 "-o", str(profile) + ".stat"])]
            time.sleep(0.3)
        if probes:
            counters = [subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        for command in (
                ["perf", "record", "-q", "-e", f"{PROBE_GROUP}:cs_wait", "-p", str(pid),
                 "-o", str(probes)],
                ["perf", "stat", "-x", ",", "-e", ",".join(PROBE_EVENTS), "-p", str(pid),
                 "-o", str(probes) + ".stat"])]
            time.sleep(0.3)
        installer = Sampler("python.exe", channel)
        sent = time.time()
        after = page_call(launcher, 2, "run_setup")
        answer = launcher.wait_for(answer_to(2), after=after, timeout=60 * lines / 100_000,
                                   what="run_setup's answer")
        seen = time.time()
        cpu, server_cpu = rb.cpu_seconds(pid), rb.cpu_seconds(server) if server else None
        switches = rb.context_switches(pid) - before["switches"]
        threads = {tid: at - before["threads"].get(tid, 0.0) for tid, at in thread_cpu(pid).items()}
        installer_cpu = installer.stop()
        for counter in counters:
            counter.send_signal(2)
            counter.wait(timeout=30)
        rss = rb.peak_rss_kib(pid)
        started = float((launcher.channel / "installer-started").read_text())
        written = float((launcher.channel / "installer-written").read_text())
        deliveries = [e for e in launcher.calls("ICoreWebView2::ExecuteScript", after)
                      if e.get("script_head", e.get("script", "")).startswith(DELIVERY_HEAD)
                      and e["n"] < answer["n"]]
        counted = [delivery_counts(e) for e in deliveries]
        command = next(e for e in launcher.log() if e["n"] > after and e.get("command") == "message")
        sizes = [e.get("script_chars", len(e.get("script", ""))) for e in deliveries]
        return {
            # The stand-in's stamps where it has them (quiet); else when the harness saw it.
            "answer": answer.get("t", seen) - started,
            "call_to_installer": started - command["t"] if "t" in command else started - sent,
            "written": written - started,
            "deliveries": len(deliveries),
            "lines": sum(feeds + items for feeds, items in counted),
            "script_chars": statistics.median(sizes) if sizes else None,
            "cpu": cpu - before["cpu"],
            "server_cpu": server_cpu - before["server"] if server else None,
            "installer_cpu": installer_cpu,
            "rss": rss, "rss_before": before["rss"],
            "switches": switches,
            # The main thread runs the message loop; the others read the pipes and wait.
            "ui_cpu": threads.get(pid, 0.0),
            "busiest_cpu": max((v for tid, v in threads.items() if tid != pid), default=0.0),
            "other_cpu": sum(v for tid, v in threads.items() if tid != pid),
            "threads": sum(1 for v in threads.values() if v > 0),
        }
    finally:
        if launcher.process.poll() is None:
            try:
                launcher.close(timeout=20)
            except AssertionError:
                launcher.kill()


WINE_DLLS = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")


def pe_exports(path):
    """[(RVA, name)] of a Wine DLL's exports, sorted (Wine's own DLLs are mapped from their
    files page by page, so perf gives their addresses as offsets equal to the RVAs)."""
    text = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(path)], capture_output=True,
                          text=True).stdout
    rvas = {int(m[1]): int(m[2], 16) for m in
            re.finditer(r"\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA", text)}
    names = text[text.find("[Ordinal/Name Pointer] Table"):]
    return sorted((rvas[int(m[1])], m[2]) for m in re.finditer(r"\[\s*(\d+)\] (\S+)", names)
                  if int(m[1]) in rvas)


def pe_symbols(path):
    """[(address, name)] of a mingw-built image's functions (a build keeps its symbols; such an
    image is copied into memory by Wine, so perf sees absolute addresses in anonymous memory)."""
    text = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", str(path)],
                          capture_output=True, text=True).stdout
    found = []
    for line in text.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "Tt":
            found.append((int(parts[0], 16), parts[2]))
    return sorted(found)


def nearest(table, address):
    at = bisect.bisect_right(table, (address, "\uffff")) - 1
    return table[at][1] if at >= 0 else None


# System calls that show the launcher's waits and wake-ups (futex), its wineserver requests
# (a request is written to the server's pipe and its reply read back) and the pipe's reads.
SYSCALL_EVENTS = ["context-switches"] + [f"syscalls:sys_enter_{name}" for name in
                                         ("futex", "read", "write", "writev", "recvmsg",
                                          "sendmsg", "poll", "ppoll", "mmap", "munmap")]


# Calls into Wine's ntdll.dll counted with uprobes (at the exports' file offsets, which equal
# their RVAs): every heap allocation and free, every critical section entered, and each wait for
# one that another thread holds, with the lock's address.
PROBE_GROUP = "veltrisca_bench"
PROBES = {"heap_alloc": ("RtlAllocateHeap", "heap=%cx:x64"),
          "heap_free": ("RtlFreeHeap", "heap=%cx:x64"),
          "cs_enter": ("RtlEnterCriticalSection", "cs=%cx:x64"),
          "cs_wait": ("RtlpWaitForCriticalSection", "cs=%cx:x64")}
UPROBE_EVENTS = Path("/sys/kernel/tracing/uprobe_events")


def write_probe(line):
    """One definition or removal a write: tracefs takes no more."""
    descriptor = os.open(UPROBE_EVENTS, os.O_WRONLY | os.O_APPEND)
    try:
        os.write(descriptor, line.encode())
    finally:
        os.close(descriptor)


def add_probes():
    """Defines the probes (perf names them PROBE_EVENTS)."""
    exports = {name: rva for rva, name in pe_exports(WINE_DLLS / "ntdll.dll")}
    for probe, (function, argument) in PROBES.items():
        write_probe(f"p:{PROBE_GROUP}/{probe} {WINE_DLLS / 'ntdll.dll'}:"
                    f"{exports[function]:#x} {argument}\n")


PROBE_EVENTS = [f"{PROBE_GROUP}:{probe}" for probe in PROBES]


def remove_probes():
    for probe in PROBES:
        try:
            write_probe(f"-:{PROBE_GROUP}/{probe}\n")
        except OSError:
            pass  # never defined


def lock_owners(recorded):
    """{address: count} of the critical sections waited for, from perf's record of cs_wait."""
    script = subprocess.run(["perf", "script", "-i", str(recorded), "-F", "trace"],
                            capture_output=True, text=True).stdout
    found = {}
    for address in re.findall(r"cs=(0x[0-9a-f]+)", script):
        found[address] = found.get(address, 0) + 1
    return found


def syscall_counts(profile):
    """{event: count} from perf stat's CSV output."""
    counts = {}
    path = Path(str(profile) + ".stat")
    for line in path.read_text().splitlines() if path.exists() else []:
        fields = line.split(",")
        if len(fields) > 2 and fields[0].isdigit():
            counts[fields[2].removeprefix("syscalls:sys_enter_")] = int(fields[0])
    return counts


def profile_functions(profile, images):
    """perf's samples of the launcher by module and function, largest first: Wine's DLLs through
    their exports, our images (`images`: paths) through their symbols."""
    report = subprocess.run(["perf", "report", "-i", str(profile), "--stdio", "--sort", "dso,sym",
                             "-q", "--percent-limit", "0"], capture_output=True, text=True).stdout
    ours = [(path.name, pe_symbols(path)) for path in images]
    wine = {}
    totals = {}
    for line in report.splitlines():
        m = re.match(r"\s*([0-9.]+)%\s+(.+?)\s+\[([.k])\]\s+(\S+)", line)
        if not m:
            continue
        share, dso, symbol = float(m[1]), m[2], m[4]
        module, function = dso, symbol
        if symbol.startswith("0x"):
            address = int(symbol, 16)
            if dso.endswith(".dll") and (WINE_DLLS / dso).exists():
                wine.setdefault(dso, pe_exports(WINE_DLLS / dso))
                function = nearest(wine[dso], address) or symbol
            elif dso.startswith("[JIT]"):
                module, function = "anonymous", symbol
                for name, table in ours:
                    found = nearest(table, address)
                    if found and table and address - table[0][0] < 0x1000000:
                        module, function = name, found
                        break
        key = (module, function)
        totals[key] = totals.get(key, 0.0) + share
    ranked = sorted(totals.items(), key=lambda item: -item[1])
    by_module = {}
    for (module, _), share in ranked:
        by_module[module] = by_module.get(module, 0.0) + share
    return ([f"{share:.1f}% {module}" for module, share in
             sorted(by_module.items(), key=lambda item: -item[1])[:10]],
            [f"{share:.1f}% {module} {function}" for (module, function), share in ranked[:25]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the release veltrisca.exe")
    parser.add_argument("--loader", required=True, help="the stand-in's WebView2Loader.dll")
    parser.add_argument("--python", required=True, help="the stand-in python.exe")
    parser.add_argument("--prefix", required=True, help="a Wine prefix of the benchmark's own")
    parser.add_argument("--wine-run", required=True, help="the windows tree's wine-run.sh")
    parser.add_argument("--launcher", required=True, help="the Linux bench launcher")
    parser.add_argument("--reference", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5, help="runs of each launcher")
    parser.add_argument("--full-log-runs", type=int, default=2,
                        help="Windows runs with every script logged whole, as the tests log")
    parser.add_argument("--profile", metavar="PERF_DATA",
                        help="one more Windows run under perf, its samples kept in PERF_DATA: "
                             "the launcher's CPU by module and symbol")
    parser.add_argument("--heap-probes", metavar="PERF_DATA",
                        help="one more Windows run with uprobes on ntdll.dll's heap and critical "
                             "sections (slow: the figures of that run are counts only)")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run_bench_windows.py needs a display (scripts/bench.sh --windows runs it under xvfb-run)")
    os.environ.update(VELTRISCA_EXE=args.exe, VELTRISCA_STANDIN_LOADER=args.loader,
                      VELTRISCA_STANDIN_PYTHON=args.python, VELTRISCA_WINEPREFIX=args.prefix)
    began = time.monotonic()

    def progress(text):
        print(f"[{time.monotonic() - began:6.1f} s] {text}", file=sys.stderr, flush=True)

    work = Path(tempfile.mkdtemp(prefix="veltrisca-bench-windows-"))
    wine = dict(os.environ, VELTRISCA_WINEPREFIX=args.prefix)
    subprocess.run([args.wine_run, "--start"], env=wine, check=True)
    linux = rb.Bench(argparse.Namespace(launcher=args.launcher, reference=args.reference,
                                        dist=args.dist, flood_timeout=60),
                     rb.Workspace(work / "linux"))
    windows, full, errors, count = [], [], [], 0

    def windows_attempt(**options):
        nonlocal count
        count += 1
        try:
            return windows_run(work / f"windows-{count}", args.lines, **options)
        except Exception as error:  # noqa: BLE001 - reported under the table
            errors.append(f"windows run {count}: {type(error).__name__}: {error}")
            return None

    try:
        port_free = rb.port_free(rb.WEB_PORT)
        progress("a first Windows run, not counted (cold caches)")
        windows_attempt()
        flood = []
        for n in range(args.runs):
            progress(f"{args.lines:,} lines, round {n + 1} of {args.runs}")
            result = windows_attempt()
            if result:
                windows.append(result)
            if port_free:
                result = linux.attempt(linux.flood_run, "launcher", args.lines)
                if result:
                    flood.append(result)
        for n in range(args.full_log_runs):
            progress(f"Windows, every script logged whole, run {n + 1} of {args.full_log_runs}")
            result = windows_attempt(quiet=False)
            if result:
                full.append(result)
        profile = []
        if args.profile:
            progress("Windows, under perf")
            if windows_attempt(profile=Path(args.profile).resolve()):
                profile = profile_functions(args.profile, [Path(args.exe), Path(args.loader)])
                profile += ([f"{name} {count * 1000 / args.lines:.1f}" for name, count in
                             syscall_counts(args.profile).items()],)
        heap = []
        if args.heap_probes:
            progress("Windows, with uprobes on the heap and the critical sections")
            try:
                add_probes()
                if windows_attempt(probes=Path(args.heap_probes).resolve()):
                    counts = syscall_counts(args.heap_probes)
                    heap = [f"{name.split(':')[-1]} {count / args.lines:.2f}"
                            for name, count in counts.items()]
                    owners = sorted(lock_owners(args.heap_probes).items(), key=lambda i: -i[1])
                    waits = sum(count for _, count in owners)
                    if owners:
                        heap.append(f"waits on the busiest lock ({owners[0][0]}): "
                                    f"{100 * owners[0][1] / waits:.2f} %")
            except OSError as error:
                errors.append(f"the uprobes could not be defined: {error}")
            finally:
                remove_probes()
    finally:
        subprocess.run([args.wine_run, "--stop"], env=wine)

    per_line = 1e6 / args.lines
    W, L = windows, flood
    rows = [
        ("installer start -> run_setup's answer (ms)", rb.spread([r["answer"] for r in W], 1000), "",
         f"n={len(W)}; the installer wrote its lines in {rb.spread([r['written'] for r in W], 1000)} ms; "
         f"page's call -> installer start {rb.spread([r['call_to_installer'] for r in W], 1000)} ms"),
        ("flood's first line -> web UI's start (ms)", "", rb.spread([r.get("answered") for r in L], 1000),
         f"n={len(L)}; Linux: the answer, the page's launch_app and web.py's first statement; "
         f"-> web UI's first request {rb.spread([r['flood'] for r in L], 1000)} ms"),
        ("ExecuteScript deliveries of the lines", rb.spread([r["deliveries"] for r in W]), "",
         f"lines they carried: {rb.spread([r['lines'] for r in W])} (the lines and the two "
         f"[veltrisca] lines); script median {rb.spread([r['script_chars'] for r in W], 1 / 1024)} KiB "
         "of UTF-16 characters"),
        ("launcher CPU per line (us)", rb.spread([r["cpu"] for r in W], per_line, 2),
         rb.spread([r["cpu"] for r in L], per_line, 2),
         "Windows: utime+stime of the veltrisca.exe process (with the stand-in inside it), "
         "wineserver apart; Linux: the UI process"),
        ("  of which the UI thread / the other threads (us)",
         rb.spread([r["ui_cpu"] for r in W], per_line, 2) + " / " +
         rb.spread([r["other_cpu"] for r in W], per_line, 2), "",
         "per thread, /proc/<pid>/task (threads gone by the end, the installer's readers, count in "
         "the total only): the main thread runs the message loop; threads that ran: "
         f"{rb.spread([r['threads'] for r in W])}, the busiest of the others "
         f"{rb.spread([r['busiest_cpu'] for r in W], per_line, 2)} us"),
        ("context switches per 1000 lines", rb.spread([r["switches"] for r in W], 1000 / args.lines, 1),
         rb.spread([r.get("switches") for r in L], 1000 / args.lines, 1),
         "every thread of the launcher process, voluntary and involuntary (Linux: the UI process, "
         "its lone lines too)"),
        ("wineserver CPU per line (us)", rb.spread([r["server_cpu"] for r in W], per_line, 2), "",
         "the prefix's wineserver, over the same interval"),
        ("web process CPU per line (us)", "n/a (no engine)", rb.spread([r["web_cpu"] for r in L], per_line, 2),
         "Linux: every WebKitWebProcess, which parses the scripts and runs the page's handler"),
        ("installer CPU per line (us)", rb.spread([r["installer_cpu"] for r in W], per_line, 2), "",
         "the stand-in python.exe, its last sample"),
        ("launcher peak RSS (MiB)", rb.spread([r["rss"] for r in W], 1 / 1024, 1),
         rb.spread([r.get("rss") for r in L], 1 / 1024, 1),
         f"VmHWM; Windows before run_setup: {rb.spread([r['rss_before'] for r in W], 1 / 1024, 1)} MiB; "
         f"Linux web process {rb.spread([r['web_rss'] for r in L], 1 / 1024, 1)} MiB"),
        ("with every script logged whole: start -> answer (ms)", rb.spread([r["answer"] for r in full], 1000),
         "", f"n={len(full)}; the answer as the harness saw it (50 ms polls); launcher CPU per line "
         f"{rb.spread([r['cpu'] for r in full], per_line, 2)} us, peak RSS "
         f"{rb.spread([r['rss'] for r in full], 1 / 1024, 1)} MiB"),
    ]
    header = ("figure", "Windows (Wine) median [min-max]", "Linux median [min-max]", "notes")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"  # noqa: E731
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    if not port_free:
        print(f"127.0.0.1:{rb.WEB_PORT} is taken: the Linux flood was skipped")
    if profile:
        print("veltrisca.exe's CPU by module (perf, one run):", "; ".join(profile[0]))
        print("by function (Wine's DLLs: the nearest export before the address):",
              "; ".join(profile[1]))
        print("per 1000 lines, under perf (context switches, system calls):", "; ".join(profile[2]))
    if heap:
        print("per line, under uprobes (ntdll.dll calls):", "; ".join(heap))
    for error in errors + linux.errors:
        print("failed run:", error)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

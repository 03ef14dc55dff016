"""The Windows launcher's line throughput: veltrisca.exe as shipped (the windows tree) under
Wine and Xvfb on the stand-in WebView2 runtime, which completes every ExecuteScript at once,
with a stand-in installer printing LINES lines. Prints the time from the installer's start to
run_setup's answer, the ExecuteScript deliveries, the launcher process's CPU per line and its
peak memory. Run it holding the build lock (scripts/bench-windows.sh does).

    bench/standin_lines.py [--lines N] [--width W] [--runs R]
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests/windows/standin"))
from standin import Launcher, Xvfb  # noqa: E402

BUILD = REPO / "build/windows"
HEAD = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver("


def proc_figures(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    peak = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) * 1024
    return cpu, peak


def one_run(folder, display, lines, width):
    launcher = Launcher(folder, display, {"script_sizes_only": True}, scripts={
        "wizard.py": [{"numbered_lines": "rand ", "count": lines, "width": width}, {"exit": 0}]})
    try:
        launcher.started()
        listen = launcher.send({"op": "message", "text": json.dumps(
            {"id": 1, "cmd": "event.listen", "args": {"event": "setup-log", "handler": 1}})})
        launcher.wait_for(lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString",
                          after=listen)
        before_cpu, _ = proc_figures(launcher.process.pid)
        after = launcher.send({"op": "message", "text": json.dumps(
            {"id": 2, "cmd": "run_setup", "args": {}})})
        answer = launcher.wait_for(
            lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString" and
            json.loads(e["text"])["id"] == 2, after=after, timeout=1800, what="the answer")
        cpu, peak = proc_figures(launcher.process.pid)
        started = float((launcher.channel / "python-started.txt").read_text())
        deliveries = [e for e in launcher.calls("ICoreWebView2::ExecuteScript", after)
                      if e["head"].startswith(HEAD)]
        assert json.loads(answer["text"])["ok"] is True
        launcher.close()
        return {"seconds": (answer["t"] - started) / 1000, "deliveries": len(deliveries),
                "cpu_us_per_line": (cpu - before_cpu) / lines * 1e6, "peak_bytes": peak}
    finally:
        launcher.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=1_000_000)
    # 60 bytes with the line feed, as bench/run_bench.py's flood lines.
    parser.add_argument("--width", type=int, default=59)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    os.environ.setdefault("VELTRISCA_EXE", str(BUILD / "src/veltrisca.exe"))
    os.environ.setdefault("VELTRISCA_STANDIN_LOADER", str(BUILD / "tests/standin/WebView2Loader.dll"))
    os.environ.setdefault("VELTRISCA_STANDIN_PYTHON", str(BUILD / "tests/standin-python/python.exe"))
    prefix = pathlib.Path(tempfile.mkdtemp(prefix="veltrisca-bench-wine-"))
    os.environ["VELTRISCA_WINEPREFIX"] = str(prefix)
    run = BUILD / "wine-run.sh"
    env = dict(os.environ, VELTRISCA_WINEPREFIX=str(prefix))
    subprocess.run([str(run), "--start"], env=env, check=True)
    server = Xvfb()
    try:
        results = []
        for i in range(options.runs):
            with tempfile.TemporaryDirectory(prefix="veltrisca-bench-") as folder:
                results.append(one_run(pathlib.Path(folder) / "run", server.display,
                                       options.lines, options.width))
            print(json.dumps(results[-1]), flush=True)
        best = min(results, key=lambda r: r["seconds"])
        print(f"{options.lines} lines of {options.width + 1} bytes, best of {options.runs}: "
              f"{best['seconds']:.2f} s from the installer's start to run_setup's answer, "
              f"{best['deliveries']} deliveries, {best['cpu_us_per_line']:.2f} us CPU per line, "
              f"peak {best['peak_bytes'] / 1048576:.1f} MiB")
    finally:
        server.stop()
        subprocess.run([str(run), "--stop"], env=env)
        subprocess.run(["rm", "-rf", str(prefix)])


if __name__ == "__main__":
    main()

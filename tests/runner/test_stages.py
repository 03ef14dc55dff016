"""The test runner's stage table (scripts/stage.sh, as scripts/test.sh uses it) under /bin/sh,
with stand-in stages: the order and overlap of the rows, the summary however the run ends, and a
stop at any point leaving nothing running and the build lock free."""
import os
import pathlib
import signal
import subprocess
import textwrap
import time

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]

# A stand-in stage: logs its start (with its arguments) and end, sleeps (or, for "after:OTHER",
# waits up to 20 s for OTHER to start), ends with a status; "lock" takes the build lock first, as
# the real builds do.
STEP = """\
#!/bin/sh
name=$1 seconds=$2 status=$3
shift 3
if [ "${1:-}" = lock ]; then
  shift
  exec flock "$VELTRISCA_BUILD_LOCK" "$0" "$name" "$seconds" "$status" "$@"
fi
echo "start $name $*" >> "$EVENTS"
case $seconds in
  after:*)
    tenths=0
    until grep -q "^start ${seconds#after:} " "$EVENTS" || [ $tenths -ge 200 ]; do
      sleep 0.1; tenths=$((tenths + 1))
    done ;;
  *) sleep "$seconds" ;;
esac
echo "end $name" >> "$EVENTS"
exit "$status"
"""
# A stand-in build script run behind: names its own stage, as scripts/build.sh does.
BUILD = """\
#!/bin/sh
. "$STAGE_SH"
stage "$1" "$(dirname "$0")/step.sh" "$@"
"""


class Runner:
    def __init__(self, tmp_path, table):
        self.tmp = tmp_path
        self.events = tmp_path / "events"
        self.lock = tmp_path / "build.lock"
        for name, text in (("step.sh", STEP), ("build.sh", BUILD)):
            (tmp_path / name).write_text(text)
            (tmp_path / name).chmod(0o755)
        script = tmp_path / "runner.sh"
        table = textwrap.dedent(table).replace("$T", str(tmp_path))
        script.write_text(f'set -eu\n. "$STAGE_SH"\nstages=\'{table}\'\nrun_stages "$stages" "$@"\n')
        self.marker = f"VELTRISCA_RUNNER_TEST={tmp_path}"
        env = dict(os.environ, STAGE_SH=str(REPO / "scripts/stage.sh"), EVENTS=str(self.events),
                   VELTRISCA_BUILD_LOCK=str(self.lock),
                   VELTRISCA_STAGES=str(tmp_path / "stages.txt"),
                   VELTRISCA_STAGE_DIR=str(tmp_path / "stage-status"),
                   VELTRISCA_RUNNER_TEST=str(tmp_path))
        # A session of its own, as a terminal's foreground job is a group: Ctrl-C reaches it all.
        self.process = subprocess.Popen(["/bin/sh", str(script), "first arg", "second"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, start_new_session=True)

    def event_lines(self):
        return self.events.read_text().splitlines() if self.events.exists() else []

    def wait_for_events(self, *wanted):
        deadline = time.monotonic() + 20
        while not all(any(e.startswith(w) for e in self.event_lines()) for w in wanted):
            assert time.monotonic() < deadline, f"waited for {wanted}, saw {self.event_lines()}"
            assert self.process.poll() is None, self.finish()[1]
            time.sleep(0.05)

    def finish(self, timeout=30):
        output, _ = self.process.communicate(timeout=timeout)
        return self.process.returncode, output

    def summary(self, output):
        lines = output.splitlines()
        assert "stages:" in lines, output
        return [line.strip() for line in lines[lines.index("stages:") + 1:]]

    def left_running(self):
        """Processes still carrying this run's marker (anything the runner started)."""
        found = []
        for proc in pathlib.Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                environ = (proc / "environ").read_bytes().split(b"\0")
                state = (proc / "stat").read_text().rsplit(") ", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if self.marker.encode() in environ and state != "Z":
                found.append((proc / "cmdline").read_bytes().replace(b"\0", b" ").decode())
        return found

    def lock_is_free(self):
        return subprocess.run(["flock", "-n", str(self.lock), "true"]).returncode == 0


def timed(line):
    """'name: N s ...' -> ('name', '...'), the time left out."""
    name, rest = line.split(": ", 1)
    return name, rest.split(" s", 1)[1].strip() if " s" in rest else rest


TABLE = """
    prepare | -          | -                           | $T/step.sh prepare 0 0
    suite   | -          | $T/build.sh slow-build 1 0  | $T/step.sh suite after:slow-build 0 "$@"
    # a comment between rows
    late    | slow-build | -                           | $T/step.sh late 0 0
    named   | -          | -                           | $T/build.sh named 0 0
"""


def test_rows_run_in_order_with_a_build_behind_and_the_summary_at_the_end(tmp_path):
    runner = Runner(tmp_path, TABLE)
    status, output = runner.finish()
    assert status == 0, output
    assert [timed(line) for line in runner.summary(output)] == [
        ("prepare", ""), ("suite", ""), ("slow-build", ""), ("late", ""),
        ("named", ""),  # a row whose script names its own stage the same: counted once
        ("all", "")]
    events = runner.event_lines()
    # The build runs while the suite does, and the late row waits for it.
    assert events.index("start slow-build ") < events.index("end suite")
    assert events.index("end suite") < events.index("end slow-build") < events.index("start late ")
    assert "start suite first arg second" in events
    assert runner.left_running() == []


@pytest.mark.parametrize("build, suite_status, expected", [
    ("slow-build 60 0", 3, [("prepare", ""), ("suite", "(failed: 3)"), ("late", "not run"),
                            ("named", "not run")]),
    ("slow-build 1 4", 0, [("prepare", ""), ("suite", ""), ("slow-build", "(failed: 4)"),
                           ("late", "not run (slow-build failed)"), ("named", "not run")]),
], ids=["a suite fails", "a build behind fails"])
def test_a_failure_ends_the_run_with_the_summary_and_ends_what_runs_behind(
        tmp_path, build, suite_status, expected):
    table = TABLE.replace("slow-build 1 0", build)
    table = table.replace("after:slow-build 0", f"after:slow-build {suite_status}")
    runner = Runner(tmp_path, table)
    code, output = runner.finish()
    assert code != 0, output
    assert [timed(line) for line in runner.summary(output)] == expected + [("all", "")]
    assert runner.left_running() == []


STOP_TABLE = """
    suite   | -          | $T/build.sh slow-build 60 0 lock | $T/step.sh suite {suite} 0
    fuzz    | -          | held                             | $T/step.sh fuzz 60 0
    late    | slow-build | -                                | $T/step.sh late 0 0
"""


@pytest.mark.parametrize("how", ["INT to the group", "TERM to the runner"])
@pytest.mark.parametrize("where, suite_seconds, wait_for", [
    ("suite", 60, ["start suite", "start slow-build"]),  # a suite runs, a build behind it
    # The build behind is held (stopped) once it has started.
    ("fuzz", "after:slow-build", ["start fuzz", "start slow-build"]),
])
def test_a_stop_ends_everything_frees_the_lock_and_prints_the_summary(
        tmp_path, how, where, suite_seconds, wait_for):
    runner = Runner(tmp_path, STOP_TABLE.format(suite=suite_seconds))
    runner.wait_for_events(*wait_for)
    assert not runner.lock_is_free()  # the build behind holds it
    if how.startswith("INT"):
        os.killpg(runner.process.pid, signal.SIGINT)
    else:
        runner.process.send_signal(signal.SIGTERM)
    status, output = runner.finish(timeout=20)
    assert status == (130 if how.startswith("INT") else 143), output
    summary = [timed(line) for line in runner.summary(output)]
    signal_name = how.split()[0]
    assert (where, f"(stopped by {signal_name})") in summary, output
    assert ("late", "not run") in summary
    assert runner.left_running() == []
    assert runner.lock_is_free()


def test_a_stop_while_waiting_for_a_build_behind_ends_it(tmp_path):
    runner = Runner(tmp_path, """
        suite | -          | $T/build.sh slow-build 60 0 lock | $T/step.sh suite 0 0
        late  | slow-build | -                                | $T/step.sh late 0 0
    """)
    runner.wait_for_events("end suite", "start slow-build")
    runner.process.send_signal(signal.SIGTERM)
    status, output = runner.finish(timeout=20)
    assert status == 143, output
    assert ("late", "(stopped by TERM)") in [timed(line) for line in runner.summary(output)]
    assert runner.left_running() == []
    assert runner.lock_is_free()

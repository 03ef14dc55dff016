"""The test's side of the stand-in WebView2 runtime: it starts veltrisca.exe under Wine beside
the stand-in's WebView2Loader.dll, plays the runtime's events through command files and reads
back every call the launcher made (calls.log).

The channel is a folder: config.json (read when the launcher starts: the runtime's version,
interfaces it lacks, failures to play, ExecuteScript completions held), cmd-N.json (commands,
taken in order from the launcher's message loop), calls.log (one JSON object a line, numbered
"n") and body-N.bin (the bytes of the response logged as line N).
"""
import json
import os
import pathlib
import shutil
import subprocess
import time

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree=;mshtml=;winemenubuilder.exe="}


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Xvfb:
    """A private X server: Wine creates no window without a display."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-noreset",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Launcher:
    """veltrisca.exe as shipped, in a folder of its own with the stand-in as its loader."""

    def __init__(self, folder, display, config=None, env=None, scripts=None, exe=None):
        """`scripts`: {"wizard.py": steps, "web.py": steps} for the stand-in python.exe
        (VELTRISCA_STANDIN_PYTHON), which the launcher is then told to use; `exe`: another
        build's veltrisca.exe than VELTRISCA_EXE."""
        self.folder = pathlib.Path(folder)
        self.app = self.folder / "app"
        self.channel = self.folder / "channel"
        self.app.mkdir(parents=True)
        self.channel.mkdir()
        env = dict(env or {})
        if scripts is not None:
            folder_of_scripts = self.folder / "scripts"
            folder_of_scripts.mkdir()
            for name, steps in scripts.items():
                (folder_of_scripts / name).write_text(json.dumps(steps), "utf-8")
            interpreter = self.folder / "python" / "python.exe"
            interpreter.parent.mkdir()
            shutil.copy2(os.environ["VELTRISCA_STANDIN_PYTHON"], interpreter)
            env.update(VELTRISCA_SCRIPTS=windows_path(folder_of_scripts),
                       VELTRISCA_PYTHON=windows_path(interpreter))
        shutil.copy2(exe or os.environ["VELTRISCA_EXE"], self.app / "veltrisca.exe")
        shutil.copy2(os.environ["VELTRISCA_STANDIN_LOADER"], self.app / "WebView2Loader.dll")
        (self.channel / "config.json").write_text(json.dumps(config or {}))
        self.next_command = 1
        self._read, self._entries = 0, []
        self.stderr_path = self.folder / "stderr.txt"
        environment = dict(os.environ, **WINE_ENV, DISPLAY=display,
                           WINEPREFIX=os.environ["VELTRISCA_WINEPREFIX"],
                           VELTRISCA_STANDIN=windows_path(self.channel), **env)
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(["wine", str(self.app / "veltrisca.exe")],
                                            env=environment, cwd=self.app,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr)

    # Reading back

    def log(self):
        """Every entry so far (read on from where the last look ended)."""
        path = self.channel / "calls.log"
        if not path.exists():
            return []
        with open(path, "rb") as file:
            file.seek(self._read)
            more = file.read()
        # The last line may be still being written.
        complete = more[:more.rfind(b"\n") + 1]
        self._read += len(complete)
        self._entries += [json.loads(line) for line in complete.decode("utf-8", "replace")
                          .split("\n") if line]
        return list(self._entries)

    def wait_for(self, predicate, timeout=40, after=0, what="an entry"):
        """The first entry numbered above `after` that `predicate` accepts."""
        deadline = time.monotonic() + timeout
        while True:
            for entry in self.log():
                if entry["n"] > after and predicate(entry):
                    return entry
            if self.process.poll() is not None:
                # A last look: the log may have grown as the process ended.
                for entry in self.log():
                    if entry["n"] > after and predicate(entry):
                        return entry
                raise AssertionError(f"the launcher ended ({self.process.returncode}) before "
                                     f"{what}; standard error: {self.stderr()!r}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {timeout} s")
            time.sleep(0.05)

    def calls(self, name, after=0):
        return [e for e in self.log() if e.get("call") == name and e["n"] > after]

    def events(self, name, after=0):
        return [e for e in self.log() if e.get("event") == name and e["n"] > after]

    def body(self, entry):
        return (self.channel / f"body-{entry['n']}.bin").read_bytes()

    def python_runs(self):
        path = self.channel / "python-runs.log"
        return [json.loads(line) for line in path.read_text("utf-8").splitlines()] \
            if path.exists() else []

    def python_environments(self):
        """What each start of the stand-in python inherited of the WEBVIEW2_ variables and
        VELTRISCA_STANDIN_MARK (names in capitals), in the order of python_runs()."""
        path = self.channel / "python-environments.log"
        return [json.loads(line) for line in path.read_text("utf-8").splitlines()] \
            if path.exists() else []

    def touch(self, name):
        """Lets a stand-in script waiting for `name` go on."""
        (self.channel / name).write_text("")

    def stderr(self):
        return self.stderr_path.read_bytes().decode("utf-8", "replace")

    def unexpected(self):
        return [e["unexpected"] for e in self.log() if "unexpected" in e]

    # Playing

    def send(self, *commands):
        """Commands for the stand-in, taken in order from the launcher's message loop; returns
        the log's last number before them."""
        before = max((e["n"] for e in self.log()), default=0)
        path = self.channel / f"cmd-{self.next_command}.json"
        temporary = path.with_suffix(".part")
        temporary.write_text(json.dumps(list(commands)))
        temporary.rename(path)
        self.next_command += 1
        return before

    def settle(self, rounds=3):
        """Waits until what was posted before has run: each ping's answer is queued behind the
        jobs already waiting, and a few rounds let the jobs those posted run too."""
        for _ in range(rounds):
            tag = f"ping-{self.next_command}"
            after = self.send({"op": "ping", "tag": tag})
            self.wait_for(lambda e: e.get("pong") == tag, after=after, what=f"the answer to {tag}")

    def started(self):
        """Waits for the first page's commit; returns its ContentLoading entry."""
        return self.wait_for(lambda e: e.get("event") == "ContentLoading", what="the first commit")

    def close(self, timeout=40):
        """The user closes the window; returns the exit status."""
        if self.process.poll() is None:
            self.send({"op": "close_window"})
        return self.wait(timeout)

    def wait(self, timeout=40):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the launcher did not end")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

"""Demo installer for the Veltrisca launcher.

`wizard.py --install` prepares a virtual environment in ~/.veltrisca/venv (reusing it when it is
already there) and records its interpreter in ~/.veltrisca/env.json, from which the launcher
starts the web interface. Standard library only; works offline.

When VELTRISCA_DEMO_WIZARD_HOLD names a folder (scripts/run-demo.sh sets it), the installer stops
before its last line: it creates "held" there once its other lines are printed and goes on when
"go" appears, or after HOLD_SECONDS, so the demo's picture of the set-up page is taken while the
installer runs.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

USAGE = "utilizare: wizard.py --install"
PROGRESS_LABEL = "pregatire"
HOLD_SECONDS = 120


def say(line: str) -> None:
    # The launcher shows each line as it arrives, so nothing may wait in a buffer.
    print(line, flush=True)


class Progress:
    """One status line rewritten in place with carriage returns."""

    def __init__(self) -> None:
        self.shown = None

    def show(self, percent: int) -> None:
        if percent == self.shown:
            return
        # No carriage return before the first value: a lone one would read as an empty line.
        prefix = "" if self.shown is None else "\r"
        sys.stdout.write(f"{prefix}{PROGRESS_LABEL} {percent}%")
        sys.stdout.flush()
        self.shown = percent

    def walk_to(self, percent: int, pause: float) -> None:
        """Steps of ten up to `percent`, so a fast step still reads as progress on screen."""
        current = self.shown or 0
        for value in range(current - current % 10 + 10, percent, 10):
            self.show(value)
            time.sleep(pause)
        self.show(percent)

    def finish(self) -> None:
        self.show(100)
        self.end_line()

    def end_line(self) -> None:
        if self.shown is not None:
            sys.stdout.write("\n")
            sys.stdout.flush()
            self.shown = None


def venv_interpreter(venv_dir: Path) -> Path:
    if os.name == "nt":
        return venv_dir / "Scripts" / "python.exe"
    return venv_dir / "bin" / "python3"


def create_venv(venv_dir: Path, progress: Progress, clear: bool = False) -> None:
    command = [sys.executable, "-m", "venv", "--without-pip"]
    command += ["--clear", str(venv_dir)] if clear else [str(venv_dir)]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as child:
        percent = 10
        progress.show(percent)
        while True:
            try:
                output, _ = child.communicate(timeout=0.2)
                break
            except subprocess.TimeoutExpired:
                percent = min(percent + 5, 80)
                progress.show(percent)
    if child.returncode != 0:
        details = output.decode("utf-8", "replace").strip()
        raise RuntimeError(f"venv a esuat (cod {child.returncode}): {details}")


def interpreter_version(python: Path):
    """The version the interpreter reports, or None when it does not run."""
    try:
        result = subprocess.run(
            [str(python), "-c", "import sys; print(sys.version.split()[0])"],
            capture_output=True,
            timeout=60,
        )
    except (OSError, subprocess.SubprocessError):
        return None
    if result.returncode != 0:
        return None
    return result.stdout.decode("utf-8", "replace").strip()


def write_settings(settings_file: Path, python: Path) -> None:
    python_text = str(python)
    try:
        os.fsencode(python_text).decode("utf-8")
    except UnicodeDecodeError:
        raise RuntimeError(f"calea {python_text!r} nu este UTF-8; nu o pot scrie in env.json")
    content = json.dumps({"python": python_text}, ensure_ascii=False, indent=2) + "\n"
    # Write beside the target, then rename: a reader never sees half a file.
    fd, temp_name = tempfile.mkstemp(prefix=".env-", suffix=".json", dir=settings_file.parent)
    try:
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temp_name, 0o666 & ~umask)  # mkstemp makes it private; this is a plain setting
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as out:
            out.write(content)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temp_name, settings_file)
    except BaseException:
        try:
            os.unlink(temp_name)
        except OSError:
            pass
        raise


def install() -> None:
    config_dir = Path.home() / ".veltrisca"
    venv_dir = config_dir / "venv"
    settings_file = config_dir / "env.json"
    python = venv_interpreter(venv_dir)

    say(f"[wizard] interpretor de baza: {sys.executable} (Python {sys.version.split()[0]})")
    say(f"[wizard] mediul virtual: {venv_dir}")
    config_dir.mkdir(parents=True, exist_ok=True)

    version = interpreter_version(python) if python.exists() else None
    if version is not None:
        say("[wizard] mediul exista deja, il refolosesc")
    elif venv_dir.exists():
        say("[wizard] mediul existent nu porneste, il refac (fara pip)")
    else:
        say("[wizard] creez mediul virtual (fara pip)")

    progress = Progress()
    try:
        progress.show(0)
        if version is None:
            create_venv(venv_dir, progress, clear=venv_dir.exists())
            progress.walk_to(85, pause=0.05)
            version = interpreter_version(python)
            if version is None:
                raise RuntimeError(f"interpretorul {python} nu porneste")
        progress.walk_to(95, pause=0)
        write_settings(settings_file, python)
        progress.finish()
    finally:
        progress.end_line()

    say(f"[wizard] interpretorul mediului: {python} (Python {version})")
    say(f"[wizard] am scris {settings_file}")
    hold_for_demo()
    say("[wizard] gata")


def hold_for_demo() -> None:
    folder = os.environ.get("VELTRISCA_DEMO_WIZARD_HOLD")
    if not folder:
        return
    hold = Path(folder)
    (hold / "held").touch()
    # Its own deadline: a demo that died before saying "go" never leaves the installer hanging.
    deadline = time.monotonic() + HOLD_SECONDS
    while not (hold / "go").exists() and time.monotonic() < deadline:
        time.sleep(0.05)


def main(argv: list) -> int:
    for stream in (sys.stdout, sys.stderr):
        # The launcher decodes our output as UTF-8 whatever the locale says.
        stream.reconfigure(encoding="utf-8", errors="replace")
    if argv != ["--install"]:
        print(USAGE, file=sys.stderr, flush=True)
        return 2
    started = time.monotonic()
    try:
        install()
    except (OSError, RuntimeError, subprocess.SubprocessError) as error:
        print(f"[wizard] eroare: nu am putut pregati mediul Python: {error}", file=sys.stderr,
              flush=True)
        return 1
    say(f"[wizard] durata: {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

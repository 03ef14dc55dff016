#!/usr/bin/python3
"""What a clean build costs: CPU seconds and preprocessed lines, for one CMake preset.

    flock /tmp/veltrisca-build.lock bench/build_cost.py --preset dev --build /tmp/measure-dev \
        [--source DIR] [-D CMAKE_UNITY_BUILD=OFF]

Configures a fresh tree in --build (removed first) from --source (default: this checkout) with
the preset, builds it, and prints:
- the build's CPU seconds (user + sys of the build and every process it waited for; the configure
  step, with its NuGet restore, is counted apart);
- preprocessed lines (`-E`, line markers kept) of every compile command in compile_commands.json
  as compiled (unity sources as they are), and file by file (each source a unity file includes,
  with that unity file's command);
- the lines of the sources and headers given with --file (default: src/shell/modules/drag_drop.cpp);
- the heaviest project headers: each header under src/ preprocessed alone with the flags of a
  file that includes it, times the number of files that include it (directly or not), and alone.
  Only the compile commands of the tree itself count: the sub-builds of external projects (the
  Windows tree's host tools and Brotli) add CPU seconds but no lines here.

Wall times are left out on purpose: on shared cores they are too noisy to compare.
"""

import argparse
import concurrent.futures
import json
import os
import re
import resource
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_counted(command, **kwargs):
    before = cpu_of_children()
    subprocess.run(command, check=True, **kwargs)
    return cpu_of_children() - before


def preprocess_argv(argv, source):
    """The compile command's arguments, made to preprocess `source` to standard output."""
    out = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.endswith((".cxx", ".cpp", ".cc", ".c")):
            continue
        out.append(arg)
    return out + ["-E", "-H", "-o", "-", str(source)]


def count_lines(job):
    argv, directory = job
    done = subprocess.run(argv, cwd=directory, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"{shlex.join(argv)} failed:\n{done.stderr.decode(errors='replace')[-2000:]}")
    headers = set()
    for line in done.stderr.decode(errors="replace").splitlines():
        match = re.match(r"^\.+ (.*)$", line)
        if match:
            headers.add(os.path.normpath(os.path.join(directory, match.group(1))))
    return done.stdout.count(b"\n"), headers


def unity_members(unity_file):
    members = []
    for line in Path(unity_file).read_text().splitlines():
        match = re.match(r'^#include "(.*)"$', line.strip())
        if match:
            members.append(match.group(1))
    return members


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preset", required=True)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--source", type=Path, default=Path(__file__).resolve().parent.parent)
    parser.add_argument("--file", action="append", default=None,
                        help="a source (relative to --source) whose own lines to print")
    parser.add_argument("--top", type=int, default=5)
    parser.add_argument("-D", dest="defines", action="append", default=[], metavar="NAME=VALUE",
                        help="a CMake setting for the configure step (CMAKE_UNITY_BUILD=OFF: file by file)")
    args = parser.parse_args()
    source = args.source.resolve()
    files = args.file or ["src/shell/modules/drag_drop.cpp"]

    shutil.rmtree(args.build, ignore_errors=True)
    configure_cpu = run_counted(
        ["cmake", "-S", str(source), "-B", str(args.build), "--preset", args.preset,
         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *(f"-D{d}" for d in args.defines)],
        stdout=subprocess.DEVNULL)
    started = time.monotonic()
    build_cpu = run_counted(["cmake", "--build", str(args.build)], stdout=subprocess.DEVNULL)
    wall = time.monotonic() - started

    settings = "".join(f" -D{d}" for d in args.defines)
    print(f"preset {args.preset}{settings}, source {source}, build {args.build}")
    print(f"configure CPU seconds (user+sys): {configure_cpu:.1f}")
    print(f"build CPU seconds (user+sys):     {build_cpu:.1f}   (wall {wall:.0f} s, not a figure)",
          flush=True)

    commands = json.loads((args.build / "compile_commands.json").read_text())
    compiled = []  # (file, argv, directory)
    by_file = []
    for entry in commands:
        if not entry["file"].endswith((".cpp", ".cxx", ".cc", ".c")):
            continue  # resource scripts and the like
        argv = entry.get("arguments") or shlex.split(entry["command"])
        directory = entry["directory"]
        compiled.append((entry["file"], preprocess_argv(argv, entry["file"]), directory))
        members = unity_members(entry["file"]) if "/Unity/unity_" in entry["file"] else [entry["file"]]
        for member in members:
            by_file.append((os.path.normpath(member), preprocess_argv(argv, member), directory))

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        compiled_counts = list(pool.map(count_lines, [(a, d) for _, a, d in compiled]))
        file_counts = list(pool.map(count_lines, [(a, d) for _, a, d in by_file]))

    print(f"compile commands: {len(compiled)}, preprocessed lines as compiled: "
          f"{sum(n for n, _ in compiled_counts):,}")
    print(f"sources: {len(by_file)}, preprocessed lines file by file: "
          f"{sum(n for n, _ in file_counts):,}")
    for name in files:
        path = os.path.normpath(source / name)
        lines = [n for (f, _, _), (n, _) in zip(by_file, file_counts) if f == path]
        print(f"  {name}: {', '.join(f'{n:,}' for n in lines) or 'not compiled in this tree'}")

    # Each project header once, with the flags of the first file that includes it.
    src = str(source / "src") + os.sep
    users = {}
    flags_of = {}
    for (_, argv, directory), (_, headers) in zip(by_file, file_counts):
        for header in headers:
            if header.startswith(src):
                users[header] = users.get(header, 0) + 1
                flags_of.setdefault(header, (argv[:-1], directory))
    jobs = [(flags_of[h][0] + [h], flags_of[h][1]) for h in users]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        alone = dict(zip(users, (n for n, _ in pool.map(count_lines, jobs))))
    # A rough order: headers share what they include, so the products overlap.
    ranked = sorted(users, key=lambda h: alone[h] * users[h], reverse=True)[: args.top]
    print("heaviest project headers (lines alone x files including it):")
    for header in ranked:
        print(f"  {os.path.relpath(header, source)}: {alone[header]:,} lines x {users[header]} files"
              f" = {alone[header] * users[header]:,}")
    print("heaviest project headers alone:")
    for header in sorted(users, key=lambda h: alone[h], reverse=True)[: args.top]:
        print(f"  {os.path.relpath(header, source)}: {alone[header]:,} lines ({users[header]} files)")


if __name__ == "__main__":
    sys.exit(main())

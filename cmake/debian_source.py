#!/usr/bin/python3
"""Fetches the Debian source of an installed package with apt's own client and unpacks it,
Debian's patches applied: the very source the build machine's own binary package was built from.

    debian_source.py INSTALLED_PACKAGE DEST WORK

The machine's Debian suites (those signed with the Debian archive keyring, or by the system's
trusted keys) are listed again as deb-src in WORK, with apt's state and cache kept there too:
the machine's apt settings are never changed, and the files are checked against the suites'
signed indexes as any apt download is. DEST must not exist yet.
"""
import getpass
import pathlib
import re
import subprocess
import sys

DEBIAN_KEYRING = "debian-archive-keyring"


def deb822_entries(text):
    for stanza in re.split(r"\n\s*\n", text):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        for uri in fields.get("uris", "").split():
            for suite in fields.get("suites", "").split():
                yield uri, suite, fields.get("components", ""), fields.get("signed-by", "")


def one_line_entries(text):
    for line in text.splitlines():
        match = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if not match:
            continue
        options = match.group(1) or ""
        signed = re.search(r"signed-by=(\S+?)\]?(\s|$)", options)
        yield match.group(2), match.group(3), match.group(4), signed.group(1) if signed else ""


def debian_source_lines():
    etc = pathlib.Path("/etc/apt")
    entries = []
    for path in [etc / "sources.list", *sorted((etc / "sources.list.d").glob("*"))]:
        if not path.is_file():
            continue
        if path.suffix == ".sources":
            entries += deb822_entries(path.read_text())
        elif path.suffix == ".list" or path.name == "sources.list":
            entries += one_line_entries(path.read_text())
    lines = []
    for uri, suite, components, signed_by in entries:
        if signed_by and DEBIAN_KEYRING not in signed_by:
            continue  # another vendor's repository, which may publish no sources
        option = f"[signed-by={signed_by}] " if signed_by else ""
        lines.append(f"deb-src {option}{uri} {suite} {components}".rstrip())
    return lines


def main():
    installed, dest, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    query = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", installed],
                           capture_output=True, text=True)
    if query.returncode != 0 or not query.stdout:
        sys.exit(f"debian_source.py: {installed} is not installed (scripts/install-deps.sh)")
    package, version = query.stdout.split()
    lines = debian_source_lines()
    if not lines:
        sys.exit("debian_source.py: no Debian suite in /etc/apt to take sources from")
    for folder in ("lists/partial", "cache/archives/partial", "download"):
        (work / folder).mkdir(parents=True, exist_ok=True)
    (work / "sources.list").write_text("\n".join(lines) + "\n")
    apt = ["apt-get", "-q",
           "-o", f"Dir::Etc::SourceList={work / 'sources.list'}",
           "-o", "Dir::Etc::SourceParts=/nonexistent",
           "-o", f"Dir::State::Lists={work / 'lists'}",
           "-o", f"Dir::Cache={work / 'cache'}",
           "-o", f"APT::Sandbox::User={getpass.getuser()}",
           "-o", "Debug::NoLocking=1"]
    subprocess.run(apt + ["update"], check=True, stdout=subprocess.DEVNULL)
    download = work / "download"
    for old in download.iterdir():
        old.unlink()
    subprocess.run(apt + ["source", "--download-only", f"{package}={version}"], check=True,
                   cwd=download, stdout=subprocess.DEVNULL)
    (dsc,) = download.glob(f"{package}_*.dsc")
    print(f"debian_source.py: {dsc.name}, the source of the installed {installed}")
    subprocess.run(["dpkg-source", "--no-check", "-x", str(dsc), str(dest)], check=True,
                   stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()

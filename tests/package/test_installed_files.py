"""What the packages hold: layout, modes, the desktop files, the package's fields, lintian."""
import configparser
import io
import re
import struct
import subprocess
import tarfile

import pytest

from conftest import IDENTITY, REPO, app_dir

NAME, APP_ID = IDENTITY["name"], IDENTITY["id"]
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def deb_file_system(deb_file):
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb_file)], check=True,
                          capture_output=True).stdout
    return tarfile.open(fileobj=io.BytesIO(data))


def deb_members(deb_file):
    """The package's file system as dpkg would unpack it: path -> tar member."""
    with deb_file_system(deb_file) as archive:
        members = {m.name.removeprefix("./").rstrip("/"): m for m in archive.getmembers()}
    members.pop("", None)  # the root folder itself
    return members


def expected_files():
    """path -> mode of every file and link the default package must hold, and nothing else."""
    lib = f"usr/lib/{NAME}"
    files = {f"{lib}/{NAME}": 0o755, f"usr/bin/{NAME}": "link",
             f"usr/share/applications/{APP_ID}.desktop": 0o644,
             f"usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
             f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
             f"usr/share/doc/{NAME}/copyright": 0o644,
             f"usr/share/doc/{NAME}/changelog.gz": 0o644,
             f"usr/share/man/man1/{NAME}.1.gz": 0o644}
    for size in ICON_SIZES:
        files[f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = 0o644
    for script in (REPO / "python").iterdir():
        if script.is_file() and script.suffix != ".pyc":
            files[f"{lib}/python/{script.name}"] = 0o644
    return files


def test_layout_modes_and_owners(deb):
    members = deb_members(deb)
    files = {path: ("link" if m.issym() else m.mode) for path, m in members.items() if not m.isdir()}
    assert files == expected_files()

    for path, member in members.items():
        assert (member.uid, member.gid, member.uname, member.gname) == (0, 0, "root", "root"), path
        if member.isdir():
            assert member.mode == 0o755, path
    link = members[f"usr/bin/{NAME}"]
    assert link.linkname == f"../lib/{NAME}/{NAME}", "a relative link: the prefix can move"


def test_scripts_are_the_demo_scripts(installed):
    for script in ("wizard.py", "web.py"):
        assert (app_dir(installed) / "python" / script).read_bytes() == \
            (REPO / "python" / script).read_bytes()
    assert not (app_dir(installed) / "python-dist").exists(), "no private interpreter by default"


def test_tarball_holds_the_same_folder(deb, tarball):
    in_deb = {path.removeprefix(f"usr/lib/{NAME}/"): member
              for path, member in deb_members(deb).items()
              if path.startswith(f"usr/lib/{NAME}/")}
    top = tarball.name.removesuffix(".tar.gz")
    with tarfile.open(tarball) as archive:
        members = archive.getmembers()
        assert {m.name.split("/")[0] for m in members} == {top}, "one top folder"
        in_tar = {m.name.removeprefix(top + "/"): m for m in members if m.name != top}
        assert sorted(in_tar) == sorted(in_deb)
        for path, member in in_tar.items():
            assert member.mode == in_deb[path].mode, path
            if member.isfile():
                assert member.size == in_deb[path].size, path
        launcher = archive.extractfile(f"{top}/{NAME}").read()
    with deb_file_system(deb) as archive:
        deb_launcher = archive.extractfile(f"./usr/lib/{NAME}/{NAME}").read()
    assert launcher == deb_launcher


def test_binary_holds_no_path_of_the_build_machine(installed):
    binary = (app_dir(installed) / NAME).read_bytes()
    for folder in {REPO, REPO.resolve()}:
        assert str(folder).encode() not in binary, f"{folder} is baked into the shipped launcher"
    assert b"/build/package" not in binary


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def test_desktop_entry_names_the_link_the_icon_and_the_window_class(installed):
    path = installed / f"usr/share/applications/{APP_ID}.desktop"
    check = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
    assert check.returncode == 0 and check.stdout + check.stderr == "", check.stdout + check.stderr

    entry = read_desktop_entry(path)
    assert entry["Type"] == "Application" and entry["Name"] == IDENTITY["product"]
    assert entry["Exec"] == f"/usr/bin/{NAME}"
    assert (installed / entry["Exec"].lstrip("/")).resolve() == (app_dir(installed) / NAME)
    assert entry["StartupWMClass"] == APP_ID, "the window's class names this entry"
    assert entry["Icon"] == APP_ID


@pytest.mark.parametrize("size", ICON_SIZES)
def test_icon_theme_sizes(installed, size):
    png = (installed / f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    assert struct.unpack(">II", png[16:24]) == (size, size)


def test_metainfo_is_valid_and_points_at_the_entry(installed):
    path = installed / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
    check = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", str(path)],
                           capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    text = path.read_text("utf-8")
    assert f"<id>{APP_ID}</id>" in text
    assert f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>' in text
    assert f'<release version="{IDENTITY["version"]}"' in text


def control(deb_file, field):
    return subprocess.run(["dpkg-deb", "-f", str(deb_file), field], check=True,
                          capture_output=True, text=True).stdout.strip()


def depends(deb_file):
    return {re.split(r"[ (]", part.strip())[0] for part in control(deb_file, "Depends").split(",")}


def test_dependencies_come_from_the_binary_and_the_scripts(deb):
    assert control(deb, "Package") == NAME and control(deb, "Version") == IDENTITY["version"]
    needs = depends(deb)
    assert {"python3", "python3-venv"} <= needs, "the demo's installer makes a venv"
    # Computed from the binary's libraries, not listed by hand.
    assert {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libbrotli1"} <= needs


def test_lintian_finds_no_errors(deb):
    result = subprocess.run(["lintian", "--info", str(deb)], capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
    assert not [tag for tag in tags if tag.startswith("E: ")], "\n".join(tags)
    assert result.returncode == 0, result.stdout + result.stderr


def test_vendor_package_ships_their_scripts_and_interpreter(vendor_deb):
    members = deb_members(vendor_deb)
    lib = f"usr/lib/{NAME}"
    assert f"{lib}/python/product.txt" in members, "the vendor's scripts folder, not the demo's"
    interpreter = members[f"{lib}/python-dist/bin/python3"]
    assert interpreter.isfile() and interpreter.mode == 0o755
    needs = depends(vendor_deb)
    assert not {"python3", "python3-venv"} & needs, "the private interpreter replaces the system's"
    assert "libc6" in needs, "the interpreter's libraries are computed too"

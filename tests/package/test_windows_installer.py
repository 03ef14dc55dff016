"""The Windows packages as users get them, under Wine in a prefix of this test run (made afresh,
one wineserver for the module, no display, no menu builder): silent install and uninstall, the
WebView2 runtime check, the installed launcher, and the vendor's signed variant.

scripts/test-package.sh makes build/packages/ (the default installer and zip, unsigned) and
build/packages-vendor-windows/ (a vendor's scripts, a stand-in python-dist/python.exe, signed with
a certificate of the throwaway authority in build/vendor-product-windows/signing/).
"""
import math
import os
import pathlib
import re
import shutil
import struct
import subprocess
import zipfile

import pefile
import pytest

from conftest import IDENTITY, REPO, _one, _package_folder

PRODUCT, VERSION, APP_ID, NAME = (IDENTITY[k] for k in ("product", "version", "id", "name"))
EXE = f"{NAME}.exe"
WINE_RUN = REPO / "build/windows/wine-run.sh"
PREFIX = REPO / "build/package-wine"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"
WEBVIEW2_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
NO_RUNTIME = ("eroare la pornirea aplicatiei Veltrisca: the Microsoft Edge WebView2 runtime is "
              "not installed (install the WebView2 runtime; "
              "GetAvailableCoreWebView2BrowserVersionString: 0x80070002)")
SIGNING = REPO / "build/vendor-product-windows/signing"


def package(folder_variable, default, pattern):
    return _one(_package_folder(folder_variable, default), pattern)


class Wine:
    """The prefix, its user's folders, and Windows programs run in it."""

    def __init__(self, prefix, env):
        self.prefix, self.env = prefix, env
        (home,) = [d for d in (prefix / "drive_c/users").iterdir() if d.name != "Public"]
        self.home = home
        self.local = home / "AppData/Local"
        self.start_menu = home / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

    def run(self, *command):
        return subprocess.run([str(WINE_RUN), *map(str, command)], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def unix(self, windows_path):
        drive, _, rest = windows_path.partition(":\\")
        assert drive.upper() == "C", windows_path
        return self.prefix / "drive_c" / rest.replace("\\", "/")

    def windows(self, unix_path):
        return "C:\\" + str(unix_path.relative_to(self.prefix / "drive_c")).replace("/", "\\")

    def registry(self, key):
        """The key's values (name -> str or int), or None when there is no such key."""
        result = self.run("reg", "query", key)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode().splitlines():
            found = re.match(r"\s+(\S+)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if found:
                name, kind, value = found.groups()
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def uninstall(self, folder, *options):
        """What an NSIS uninstaller does first (a copy of itself in the temporary folder, run with
        _?= naming the install folder), but waited for: started directly, it would return before
        it has removed anything."""
        copy = self.prefix / "drive_c/windows/temp/uninstall-copy.exe"
        shutil.copy2(folder / "uninstall.exe", copy)
        return self.run(self.windows(copy), "/S", *options, f"_?={self.windows(folder)}")


@pytest.fixture(scope="module")
def wine():
    if not WINE_RUN.exists():
        pytest.skip("no Windows build: run scripts/test-package.sh (or scripts/package.sh)")
    # UTF-8 arguments (the non-ASCII folder); Wine's menu builder off (wine-run.sh).
    env = dict(os.environ, VELTRISCA_WINEPREFIX=str(PREFIX), LC_ALL="C.UTF-8")
    # A server left by an interrupted run would outlive its deleted prefix.
    subprocess.run([str(WINE_RUN), "--stop"], env=env, timeout=120)
    shutil.rmtree(PREFIX, ignore_errors=True)
    # subprocess closes inherited descriptors, so the wineserver left running here never holds
    # the build lock the test run was started under.
    subprocess.run([str(WINE_RUN), "--start"], env=env, check=True, timeout=300)
    try:
        yield Wine(PREFIX, env)
    finally:
        subprocess.run([str(WINE_RUN), "--stop"], env=env, timeout=120)
        shutil.rmtree(PREFIX, ignore_errors=True)  # about 700 MB


def shortcut(path):
    """A shell link's target, working folder and icon ([MS-SHLLINK]: header, ID list, link info,
    then counted UTF-16 strings in a fixed order)."""
    data = path.read_bytes()
    (flags,) = struct.unpack_from("<I", data, 20)
    (icon_index,) = struct.unpack_from("<i", data, 56)
    at = 76
    if flags & 0x1:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:
        size, = struct.unpack_from("<I", data, at)
        base, = struct.unpack_from("<I", data, at + 16)
        target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "working"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            (count,) = struct.unpack_from("<H", data, at)
            # Wine counts a terminating NUL that the format has not.
            strings[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return {"target": target, "working": strings.get("working"),
            "icon": (strings.get("icon"), icon_index)}


def zip_folder(zip_path):
    """The zip's files under its one top folder: relative path -> bytes."""
    with zipfile.ZipFile(zip_path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        assert {n.split("/", 1)[0] for n in names} == {NAME}
        return {n.split("/", 1)[1]: archive.read(n) for n in names}


def folder_files(folder):
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()}


def install_folder(wine):
    return wine.local / "Programs" / PRODUCT


def remove_install(wine, folder):
    """Undoes an install without its uninstaller, so the next one starts from nothing."""
    shutil.rmtree(folder, ignore_errors=True)
    (wine.start_menu / f"{PRODUCT}.lnk").unlink(missing_ok=True)
    wine.run("reg", "delete", UNINSTALL_KEY, "/f")


# --- The runtime check (before the main install: each case leaves nothing behind) -------------

RUNTIME_CASES = {
    "no runtime": (None, None, False),
    "runtime for this user": (rf"HKCU\Software\{WEBVIEW2_CLIENT}", "120.0.2210.91", True),
    "runtime for the machine (32-bit view)": (rf"HKLM\Software\Wow6432Node\{WEBVIEW2_CLIENT}",
                                              "120.0.2210.91", True),
    "version 0.0.0.0 (an uninstalled runtime)": (rf"HKCU\Software\{WEBVIEW2_CLIENT}", "0.0.0.0",
                                                 False),
}


@pytest.mark.parametrize("case", RUNTIME_CASES)
def test_silent_install_that_requires_the_runtime_stops_without_one(wine, case):
    key, version, found = RUNTIME_CASES[case]
    setup = package("VELTRISCA_PACKAGES", "build/packages", "*-setup.exe")
    folder = wine.home / "runtime-check"
    if key:
        assert wine.run("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", version,
                        "/f").returncode == 0
    try:
        result = wine.run(setup, "/S", "/REQUIREWEBVIEW2", f"/D={wine.windows(folder)}")
        assert (result.returncode, (folder / EXE).is_file()) == ((0, True) if found else (2, False))
        # Without the option a silent install goes on either way (the runtime may come later).
        if not found:
            assert wine.run(setup, "/S", f"/D={wine.windows(folder)}").returncode == 0
            assert (folder / EXE).is_file()
    finally:
        if key:
            wine.run("reg", "delete", key, "/f")
        remove_install(wine, folder)


# --- The install folder: inside the user's profile (before the main install, which it must not
# meet) -------------------------------------------------------------------------------------------

# Folders outside the profile: a new folder there inherits the drive's "Authenticated Users:
# Modify" (Wine keeps no access lists, so what is checked here is the refusal itself).
OUTSIDE_PROFILE = {
    "the drive's root": lambda profile: r"C:\Veltrisca",
    "out of the profile through ..": lambda profile: profile + r"\..\Veltrisca",
    "the profile itself": lambda profile: profile,
    "beside the profile, its name as a prefix": lambda profile: profile + r"-other\Veltrisca",
}


@pytest.mark.parametrize("case", OUTSIDE_PROFILE)
def test_silent_install_outside_the_profile_installs_nothing_and_exits_3(wine, case):
    setup = package("VELTRISCA_PACKAGES", "build/packages", "*-setup.exe")
    folder = OUTSIDE_PROFILE[case](wine.windows(wine.home))
    result = wine.run(setup, "/S", f"/D={folder}")
    placed = wine.unix(folder) / EXE
    try:
        assert (result.returncode, placed.exists()) == (3, False), result
        assert wine.registry(UNINSTALL_KEY) is None
    finally:
        if placed.exists():
            wine.uninstall(wine.unix(folder))


# --- The default package: silent install, the launcher, silent uninstall ----------------------

@pytest.fixture(scope="module")
def installed(wine):
    setup = package("VELTRISCA_PACKAGES", "build/packages", "*-setup.exe")
    result = wine.run(setup, "/S")
    assert result.returncode == 0, result
    return install_folder(wine)


def test_silent_install_lays_out_the_zips_folder_with_shortcut_and_entry(wine, installed):
    shipped = zip_folder(package("VELTRISCA_PACKAGES", "build/packages", "*-windows-x64.zip"))
    assert {EXE, "WebView2Loader.dll", "WebView2Loader.LICENSE.txt", "python/wizard.py",
            "python/web.py"} <= shipped.keys()
    assert folder_files(installed) == shipped.keys() | {"uninstall.exe"}
    assert all((installed / name).read_bytes() == data for name, data in shipped.items())

    folder = wine.windows(installed)
    link = shortcut(wine.start_menu / f"{PRODUCT}.lnk")
    assert link == {"target": rf"{folder}\{EXE}", "working": folder,
                    "icon": (rf"{folder}\{EXE}", 0)}

    entry = wine.registry(UNINSTALL_KEY)
    assert entry == {
        "DisplayName": PRODUCT, "DisplayVersion": VERSION, "DisplayIcon": rf"{folder}\{EXE},0",
        "Publisher": "Veltrisca", "URLInfoAbout": "https://veltrisca.ro/",
        "InstallLocation": folder, "UninstallString": rf'"{folder}\uninstall.exe"',
        "QuietUninstallString": rf'"{folder}\uninstall.exe" /S',
        "EstimatedSize": math.ceil(sum(map(len, shipped.values())) / 1024),
        "NoModify": 1, "NoRepair": 1}


@pytest.mark.parametrize("where", ["as installed", "moved"])
def test_installed_launcher_reports_the_missing_runtime_and_exits_101(wine, installed, where):
    folder = installed
    if where == "moved":
        # A path with spaces and letters outside ASCII, as a user's own folders have.
        folder = wine.prefix / "drive_c/Programe și date/Aplicația Veltrisca ăîâșț"
        folder.parent.mkdir(parents=True)
        installed.rename(folder)
    try:
        result = wine.run(wine.windows(folder / EXE))
        assert (result.returncode, result.stderr.decode().splitlines()) == (101, [NO_RUNTIME])
    finally:
        if where == "moved":
            folder.rename(installed)
            shutil.rmtree(wine.prefix / "drive_c/Programe și date")


def test_silent_uninstall_removes_the_install_and_keeps_the_users_data(wine, installed):
    user_data = [wine.home / ".veltrisca/env.json", wine.local / APP_ID / "EBWebView/Local State"]
    for path in user_data:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("{}")
    cache = installed / "python/__pycache__/wizard.cpython-312.pyc"
    cache.parent.mkdir()
    cache.write_bytes(b"cache")

    assert wine.uninstall(installed).returncode == 0
    assert not installed.exists()
    assert not (wine.start_menu / f"{PRODUCT}.lnk").exists()
    assert wine.registry(UNINSTALL_KEY) is None
    assert all(path.is_file() for path in user_data)


# --- A vendor's package: their interpreter, a shared folder, signatures -------------------------

@pytest.fixture(scope="module")
def vendor_installed(wine):
    """The vendor's installer, silently into a folder that already holds files of others."""
    folder = wine.home / "Shared"
    for other in ("notes.txt", "python/notes.txt"):
        (folder / other).parent.mkdir(parents=True, exist_ok=True)
        (folder / other).write_text("not the installer's")
    setup = package("VELTRISCA_VENDOR_WINDOWS_PACKAGES", "build/packages-vendor-windows",
                    "*-setup.exe")
    result = wine.run(setup, "/S", f"/D={wine.windows(folder)}")
    assert result.returncode == 0, result
    return folder


def test_vendor_install_holds_their_scripts_and_a_working_interpreter(wine, vendor_installed):
    shipped = zip_folder(package("VELTRISCA_VENDOR_WINDOWS_PACKAGES",
                                 "build/packages-vendor-windows", "*-windows-x64.zip"))
    assert {"python/product.txt", "python-dist/python.exe", "python-dist/Lib/site.py"} <= shipped.keys()
    assert folder_files(vendor_installed) == shipped.keys() | {
        "uninstall.exe", "notes.txt", "python/notes.txt"}
    result = wine.run(wine.windows(vendor_installed / "python-dist/python.exe"))
    assert (result.returncode, result.stdout.strip()) == (0, b"stand-in python.exe")


SIGNED = {
    "installer": lambda folder: package("VELTRISCA_VENDOR_WINDOWS_PACKAGES",
                                        "build/packages-vendor-windows", "*-setup.exe"),
    "launcher": lambda folder: folder / EXE,
    "uninstaller": lambda folder: folder / "uninstall.exe",
}


def verify(path):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(SIGNING / "ca.pem"),
                           "-in", str(path)], capture_output=True, text=True)


@pytest.mark.parametrize("kind", SIGNED)
def test_signed_file_verifies_and_a_changed_byte_is_refused(vendor_installed, kind, tmp_path):
    signed = SIGNED[kind](vendor_installed)
    result = verify(signed)
    assert result.returncode == 0 and "Signature verification: ok" in result.stdout, result

    changed = tmp_path / signed.name
    data = bytearray(signed.read_bytes())
    image = pefile.PE(data=bytes(data), fast_load=True)
    code = next(s for s in image.sections if s.Name.rstrip(b"\0") == b".text")
    data[code.PointerToRawData + code.SizeOfRawData // 2] ^= 0xFF
    changed.write_bytes(data)
    assert verify(changed).returncode != 0


def test_default_packages_are_unsigned():
    setup = package("VELTRISCA_PACKAGES", "build/packages", "*-setup.exe")
    launcher = zip_folder(package("VELTRISCA_PACKAGES", "build/packages", "*-windows-x64.zip"))[EXE]
    security = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
    for image in (pefile.PE(str(setup), fast_load=True), pefile.PE(data=launcher, fast_load=True)):
        assert image.OPTIONAL_HEADER.DATA_DIRECTORY[security].Size == 0


def test_vendor_uninstall_keeps_other_files_and_removes_user_data_when_asked(wine,
                                                                           vendor_installed):
    user_data = [wine.home / ".veltrisca/env.json", wine.local / APP_ID / "EBWebView/Local State"]
    for path in user_data:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("{}")
    # What the interpreter writes beside the scripts and modules it runs.
    caches = [vendor_installed / "python/__pycache__/web.cpython-312.pyc",
              vendor_installed / "python-dist/Lib/__pycache__/site.cpython-312.pyc"]
    for cache in caches:
        cache.parent.mkdir()
        cache.write_bytes(b"cache")

    assert wine.uninstall(vendor_installed, "/REMOVEUSERDATA").returncode == 0
    assert folder_files(vendor_installed) == {"notes.txt", "python/notes.txt"}
    assert not (vendor_installed / "python-dist").exists()
    assert not (vendor_installed / "python/__pycache__").exists()
    assert wine.registry(UNINSTALL_KEY) is None
    assert not any(path.exists() for path in user_data)
    assert not (wine.home / ".veltrisca").exists() and not (wine.local / APP_ID).exists()

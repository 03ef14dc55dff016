"""veltrisca.exe as built: its headers and resources read from the file, and its start-up under
Wine, which has no WebView2 runtime.

VELTRISCA_EXE names the executable (WebView2Loader.dll beside it), VELTRISCA_FAKE_LOADER a
stand-in loader that reports an installed runtime, VELTRISCA_LOADER_WITHOUT_EXPORT a DLL of that
name without the loader's export, VELTRISCA_WINE_RUN the build's Wine wrapper,
VELTRISCA_WINDOW_PROBE the child-process tests' helper, whose "window" mode creates a window
(the control of the no-window probe), and VELTRISCA_DLL_SEARCH_PROBE a DLL that reports the DLL
search and error mode from inside the executable.
"""
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

import pefile
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
EXE = pathlib.Path(os.environ["VELTRISCA_EXE"])
FATAL = "eroare la pornirea aplicatiei Veltrisca: "
ASM = "{urn:schemas-microsoft-com:asm.v1}"


def identity():
    fields = json.loads((REPO / "config/app.json").read_text("utf-8"))["identity"]
    # The company name is the install name, derived from the product's name as the build does.
    company = re.sub(r"[^a-z0-9]+", "-", fields["product"].lower()).strip("-")
    return fields["product"], fields["version"], company


@pytest.fixture(scope="module")
def pe():
    image = pefile.PE(str(EXE))
    yield image
    image.close()


def resource(pe, type_id, name_id):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            if name.id == name_id:
                (language,) = name.directory.entries
                entry = language.data.struct
                return pe.get_data(entry.OffsetToData, entry.Size)
    return None


def test_is_a_64_bit_gui_program_needing_no_dll_of_ours(pe):
    assert pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
    assert pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
    imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    # The loader is loaded at run time (a missing one is our error, not the system's dialog),
    # and the C++ runtime is linked in.
    assert "webview2loader.dll" not in imported
    assert not [name for name in imported if name.startswith("lib")], imported
    # Calls newer than the first Windows 10 are looked up: imported, a missing one stops the
    # program with the system loader's dialog before any of our code runs.
    functions = {symbol.name.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT
                 for symbol in entry.imports if symbol.name}
    newer = {"GetDpiForWindow", "AdjustWindowRectExForDpi", "SetProcessDpiAwarenessContext",
             "GetDpiForSystem", "GetSystemMetricsForDpi", "SetThreadDpiAwarenessContext",
             "SystemParametersInfoForDpi", "EnableNonClientDpiScaling"}
    assert not functions & newer


# The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs, the same on both; checked on real Windows, docs/windows-checklist.md). The system
# maps these from System32 whatever the search order, so no DLL planted beside the executable or
# in the current folder can stand in for one.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def test_imports_only_known_dlls(pe):
    # Any other DLL is resolved before our first line runs, beside the executable first: it is
    # looked up at run time from System32 instead.
    imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    assert imported <= KNOWN_DLLS, imported - KNOWN_DLLS
    delayed = getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    assert {entry.dll.decode().lower() for entry in delayed} <= KNOWN_DLLS


def test_the_main_thread_reserves_1_mib_of_stack(pe):
    # The main thread runs the loop; the configuration is built on a thread of its own.
    assert pe.OPTIONAL_HEADER.SizeOfStackReserve == 1024 * 1024


def test_the_last_resort_scripts_folder_is_drive_absolute_under_program_files(pe):
    # The build-time project folder as compiled in: an absolute path naming the install name.
    # Without a drive it would be a folder on the current drive that any account may create.
    _, _, name = identity()
    data = b"".join(section.get_data() for section in pe.sections
                    if section.Name.rstrip(b"\0") == b".rdata")
    folders = {match.decode() for match in re.findall(
        rb"(?<=\0)(?:[A-Za-z]:)?[/\\][ -~]*?[/\\]" + re.escape(name.encode()) + rb"(?=\0)", data)}
    assert folders, "no project folder found in .rdata"
    for folder in folders:
        assert re.fullmatch(r"[A-Za-z]:[/\\]Program Files[/\\]" + re.escape(name), folder,
                            re.IGNORECASE), folders


PROJECT_DIRS = {
    "C:/Program Files/veltrisca": True,
    r"C:\Program Files\veltrisca": True,
    "d:/Apps/veltrisca": True,
    "/usr/local/lib/veltrisca": False,  # the current drive's \usr\local\lib\veltrisca
    r"\Program Files\veltrisca": False,
    "C:Program Files/veltrisca": False,  # relative to the drive's current folder
    r"\\server\share\veltrisca": False,
    "python": False,
}


@pytest.mark.parametrize("folder", PROJECT_DIRS)
def test_configure_refuses_a_windows_project_folder_without_a_drive(folder):
    result = subprocess.run(["cmake", "-DCMAKE_SYSTEM_NAME=Windows", f"-DVELTRISCA_PROJECT_DIR={folder}",
                             "-P", str(REPO / "packaging/project_dir.cmake")],
                            capture_output=True, text=True)
    assert (result.returncode == 0) == PROJECT_DIRS[folder], result.stderr
    if not PROJECT_DIRS[folder]:
        assert "is not a drive-absolute folder" in " ".join(result.stderr.split())


def test_icon_group_32512_holds_every_image_of_the_icon_file(pe):
    ico = (REPO / "icons/icon.ico").read_bytes()
    _, _, count = struct.unpack_from("<HHH", ico)
    # width, height, colours, reserved, planes, bit count, size; the file's last field is an
    # offset, the group's an icon id.
    wanted = [struct.unpack_from("<BBBBHHI", ico, 6 + 16 * i) for i in range(count)]
    group = resource(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"], 32512)
    assert group is not None
    _, kind, group_count = struct.unpack_from("<HHH", group)
    assert (kind, group_count) == (1, count) == (1, 4)
    for i in range(count):
        *fields, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        assert tuple(fields) == wanted[i]
        image = resource(pe, pefile.RESOURCE_TYPE["RT_ICON"], icon_id)
        size, offset = wanted[i][6], struct.unpack_from("<I", ico, 6 + 16 * i + 12)[0]
        assert image == ico[offset:offset + size], f"image {i}"


def test_manifest_asks_only_for_common_controls_6(pe):
    text = resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"], 1)
    assert text is not None, "no manifest with id 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID)"
    assembly = ElementTree.fromstring(text)
    assert [child.tag for child in assembly] == [f"{ASM}dependency"]
    identities = assembly.findall(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
    assert [(i.get("name"), i.get("version"), i.get("type")) for i in identities] == [
        ("Microsoft.Windows.Common-Controls", "6.0.0.0", "win32")]
    assert identities[0].get("publicKeyToken") == "6595b64144ccf1df"


def test_version_information_names_the_product(pe):
    product, version, company = identity()
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    assert strings == {"CompanyName": company, "FileDescription": product,
                       "FileVersion": version, "ProductName": product,
                       "ProductVersion": version}
    numbers = [int(n) for n in version.split(".")] + [0]
    fixed = pe.VS_FIXEDFILEINFO[0]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    assert (fixed.FileVersionMS, fixed.FileVersionLS) == packed
    assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == packed


def wine(*command, cwd=None):
    """Runs a Windows program under Wine with no display and Wine's own window diagnostic on:
    a program that creates a window there gets a line from Wine on standard error."""
    env = dict(os.environ, VELTRISCA_WINEDEBUG="-all,err+winediag")
    return subprocess.run([os.environ["VELTRISCA_WINE_RUN"], *map(str, command)], env=env, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def test_the_probe_sees_a_window_created_without_a_display():
    result = wine(os.environ["VELTRISCA_WINDOW_PROBE"], "window")
    assert b"window" in result.stderr, result.stderr


def install(folder, loader):
    """A copy of the executable in `folder` with `loader` as its WebView2Loader.dll (None: none)."""
    shutil.copy2(EXE, folder / EXE.name)
    if loader == "text":
        (folder / "WebView2Loader.dll").write_text("not a library")
    elif loader is not None:
        shutil.copy2(loader, folder / "WebView2Loader.dll")
    return folder / EXE.name


CASES = {
    "no runtime": (EXE.parent / "WebView2Loader.dll",
                   r"the Microsoft Edge WebView2 runtime is not installed \(install the WebView2 "
                   r"runtime; GetAvailableCoreWebView2BrowserVersionString: 0x80070002\)"),
    "no loader": (None, r"cannot load the WebView2 loader \(WebView2Loader.dll beside the "
                        r"executable\): os error 126"),
    "loader not a library": ("text", r"cannot load the WebView2 loader \(WebView2Loader.dll "
                                     r"beside the executable\): os error 193"),
    "loader without the export": (
        os.environ.get("VELTRISCA_LOADER_WITHOUT_EXPORT"),
        r"the WebView2 loader \(WebView2Loader.dll beside the executable\) lacks "
        r"GetAvailableCoreWebView2BrowserVersionString"),
    # Past the runtime check, the backend starts the environment before any window.
    "runtime found, no environment": (
        os.environ.get("VELTRISCA_FAKE_LOADER"),
        r"the WebView2 loader \(WebView2Loader.dll beside the executable\) lacks "
        r"CreateCoreWebView2EnvironmentWithOptions"),
}


@pytest.mark.parametrize("case", CASES)
def test_start_up_failure_is_one_line_on_standard_error_and_status_101(case, tmp_path):
    loader, description = CASES[case]
    result = wine(install(tmp_path, loader), cwd=tmp_path)
    # The whole standard error: a window, a dialog or a console would add Wine's lines.
    assert re.fullmatch(re.escape(FATAL) + description + r"\r?\n", result.stderr.decode()), \
        result.stderr
    assert result.stdout == b""
    assert result.returncode == 101


def test_dlls_come_from_system32_and_a_bad_one_shows_no_dialog(tmp_path):
    # The probe stands in for the loader, with a DLL planted beside the executable under the name
    # it asks for: only System32 is searched, so it is not loaded; the error mode has
    # SEM_FAILCRITICALERRORS (1) and SEM_NOOPENFILEERRORBOX (0x8000).
    exe = install(tmp_path, os.environ["VELTRISCA_DLL_SEARCH_PROBE"])
    shutil.copy2(os.environ["VELTRISCA_FAKE_LOADER"], tmp_path / "veltrisca_planted.dll")
    result = wine(exe, cwd=tmp_path)
    lines = result.stderr.decode().splitlines()
    assert lines == [
        "probe: error mode 32769, planted DLL not loaded",
        FATAL + "the WebView2 loader (WebView2Loader.dll beside the executable) lacks "
                "GetAvailableCoreWebView2BrowserVersionString"], lines
    assert result.returncode == 101

#!/bin/sh
# Installs the Debian packages a task needs. Idempotent: when all are present it does nothing;
# otherwise one `apt-get update`, then one install.
#   scripts/install-deps.sh        everything the builds and the tests need (the default)
#   scripts/install-deps.sh demo   what scripts/run-demo.sh needs: the release build, and without
#                                  a display Xvfb and what takes its pictures (GDK from python3)
set -eu

# The release build and the demo's companions (the wizard and the web UI run on python3).
demo="
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libboost1.81-dev nlohmann-json3-dev libbrotli-dev libssl-dev
  python3
"
# The demo without a display: Xvfb, and GDK's Python bindings for the pictures.
headless="xvfb xauth python3-gi gir1.2-gtk-3.0"
# The other builds (sanitizers, fuzzers, Windows, packages) and the tests.
tests="
  clang-19 libclang-rt-19-dev llvm-19
  googletest libgtest-dev
  python3-venv
  locales libc-l10n
  g++-mingw-w64-x86-64-posix wine wine64 python3-pefile
  x11-utils xdotool
  webkit2gtk-driver python3-selenium python3-pytest python3-xlib
  chromium chromium-driver
  dpkg-dev file lintian appstream desktop-file-utils
  nsis osslsigncode openssl
"

case ${1:-all} in
  demo)
    packages=$demo
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then packages="$packages $headless"; fi
    ;;
  all)
    # The Windows build restores the WebView2 SDK from NuGet with the .NET SDK's client, which is
    # part of the machine, not a Debian package.
    if ! command -v dotnet >/dev/null 2>&1; then
      echo "install-deps.sh: dotnet (the .NET SDK) is missing; the Windows build needs it to restore" \
           "the WebView2 SDK from NuGet. Install the .NET SDK, then run this again." >&2
      exit 1
    fi
    packages="$demo $headless $tests"
    ;;
  *) echo "install-deps.sh: unknown set '$1' (demo, all)" >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
echo "installing:$missing"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing

#!/bin/sh
# Installs every Debian package the build, the demo and the tests need. Idempotent: when all are
# present it does nothing; otherwise one `apt-get update`, then one install.
set -eu

# The Windows build restores the WebView2 SDK from NuGet with the .NET SDK's client, which is
# part of the machine, not a Debian package.
if ! command -v dotnet >/dev/null 2>&1; then
  echo "install-deps.sh: dotnet (the .NET SDK) is missing; the Windows build needs it to restore" \
       "the WebView2 SDK from NuGet. Install the .NET SDK, then run this again." >&2
  exit 1
fi

packages="
  g++ cmake ninja-build pkg-config
  clang-19 libclang-rt-19-dev llvm-19
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libboost1.81-dev nlohmann-json3-dev libbrotli-dev libssl-dev
  googletest libgtest-dev
  python3 python3-venv
  locales libc-l10n
  g++-mingw-w64-x86-64-posix wine wine64 python3-pefile
  xvfb xauth imagemagick x11-utils xdotool
  webkit2gtk-driver python3-selenium python3-pytest python3-xlib python3-gi gir1.2-gtk-3.0
  chromium chromium-driver
  dpkg-dev file lintian appstream desktop-file-utils
  nsis osslsigncode openssl
"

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

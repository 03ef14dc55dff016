#!/bin/sh
# Builds the packages that tests/package installs and runs: the default ones (the demo scripts,
# the system's python3) and a vendor's (their own scripts folder and a private interpreter), for
# Linux and Windows; the vendor's Windows installer signed with a certificate made here.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
. scripts/stage.sh
. scripts/build-lock.sh
scripts/install-deps.sh

# A vendor's product: the demo scripts plus a marker file, and for the private interpreter a copy
# of the system's, which finds its standard library through its built-in prefix.
vendor="$repo/build/vendor-product"
rm -rf "$vendor"
mkdir -p "$vendor/python" "$vendor/python-dist/bin"
cp python/wizard.py python/web.py "$vendor/python/"
echo "the vendor's scripts folder" > "$vendor/python/product.txt"
cp "$(readlink -f /usr/bin/python3)" "$vendor/python-dist/bin/python3"

stage package-vendor-build env VELTRISCA_PACKAGES_OUT=build/packages-vendor \
  VELTRISCA_PACKAGE_PLATFORMS=linux scripts/package.sh \
  -DVELTRISCA_SHIP_SCRIPTS_DIR="$vendor/python" -DVELTRISCA_SHIP_PYTHON_DIST="$vendor/python-dist"

# The same product for Windows: its interpreter folder holds a stand-in python.exe built here and
# a module, so that the uninstaller meets the interpreter's caches in a nested folder. It is
# signed with a certificate from a throwaway authority made here, which the tests trust.
windows_vendor="$repo/build/vendor-product-windows"
rm -rf "$windows_vendor"
mkdir -p "$windows_vendor/python-dist/Lib"
cp -r "$vendor/python" "$windows_vendor/python"
echo "# the vendor's module" > "$windows_vendor/python-dist/Lib/site.py"
flock "$VELTRISCA_BUILD_LOCK" x86_64-w64-mingw32-gcc-posix -O2 -s -static -o "$windows_vendor/python-dist/python.exe" \
  tests/package/python_stand_in.c
tests/package/signing_ca.sh "$windows_vendor/signing"
stage package-vendor-windows-build env VELTRISCA_PACKAGES_OUT=build/packages-vendor-windows \
  VELTRISCA_PACKAGE_PLATFORMS=windows \
  VELTRISCA_SIGN_PKCS12="$windows_vendor/signing/signer.p12" \
  VELTRISCA_SIGN_PASSWORD_FILE="$windows_vendor/signing/password.txt" scripts/package.sh \
  -DVELTRISCA_SHIP_SCRIPTS_DIR="$windows_vendor/python" \
  -DVELTRISCA_SHIP_PYTHON_DIST="$windows_vendor/python-dist"
stage package-build scripts/package.sh

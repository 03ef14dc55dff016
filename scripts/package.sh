#!/bin/sh
# Builds the launcher as it ships and packs it with CPack into build/packages/: a Debian package
# (<name>_<version>_<arch>.deb) and a .tar.gz of the relocatable folder. Arguments go to CMake's
# configure step, so a vendor ships their own scripts and interpreter without editing our files:
#   scripts/package.sh -DVELTRISCA_SHIP_SCRIPTS_DIR=/src/product/python \
#                      -DVELTRISCA_SHIP_PYTHON_DIST=/src/product/python-dist
# Each run configures afresh, so the packages hold what its arguments say and nothing that an
# earlier run set; unchanged sources are not compiled again. VELTRISCA_PACKAGES_OUT names the
# output folder (default build/packages).
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
scripts/install-deps.sh
build=build/package
out="$(realpath -m "${VELTRISCA_PACKAGES_OUT:-build/packages}")"
lock=/tmp/veltrisca-build.lock

# Debian's own hardening and reproducibility flags (-ffile-prefix-map keeps this folder's path out
# of the binary), and the last commit's time for every date in the package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi

flock "$lock" cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DVELTRISCA_TESTS=OFF -DVELTRISCA_AUTOMATION=OFF \
  -DVELTRISCA_PROJECT_DIR= "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "$@" >/dev/null
flock "$lock" cmake --build "$build"

rm -f "$build"/*.deb "$build"/*.tar.gz
(cd "$build" && flock "$lock" cpack)
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.tar.gz
mv "$build"/*.deb "$build"/*.tar.gz "$out"/
ls -l "$out"

#!/bin/sh
# Builds the launcher as it ships and makes its packages in build/packages/: for Linux (CPack) a
# Debian package (<name>_<version>_<arch>.deb) and a .tar.gz of the relocatable folder; for
# Windows (from the windows preset's build) a per-user installer (<name>-<version>-setup.exe) and
# a .zip of the folder, signed when the vendor gives a certificate (docs/shipping.md). Arguments
# go to CMake's configure step, so a vendor ships their own scripts and interpreter without
# editing our files:
#   scripts/package.sh -DVELTRISCA_SHIP_SCRIPTS_DIR=/src/product/python \
#                      -DVELTRISCA_SHIP_PYTHON_DIST=/src/product/python-dist
# Each run configures afresh, so the packages hold what its arguments say and nothing that an
# earlier run set; unchanged sources are not compiled again. VELTRISCA_PACKAGES_OUT names the
# output folder (default build/packages); VELTRISCA_PACKAGE_PLATFORMS the platforms ("linux
# windows" by default; an interpreter folder is for one of them: bin/python3 or python.exe).
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
scripts/install-deps.sh
build=build/package
out="$(realpath -m "${VELTRISCA_PACKAGES_OUT:-build/packages}")"
. scripts/build-lock.sh
lock=$VELTRISCA_BUILD_LOCK

# Debian's own hardening and reproducibility flags (-ffile-prefix-map keeps this folder's path out
# of the binary), and the last commit's time for every date in the package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi

platforms="${VELTRISCA_PACKAGE_PLATFORMS:-linux windows}"
mkdir -p "$out"

case " $platforms " in *" linux "*)
  flock "$lock" cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DVELTRISCA_TESTS=OFF -DVELTRISCA_AUTOMATION=OFF \
    -DVELTRISCA_PROJECT_DIR= "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "$@" >/dev/null
  flock "$lock" cmake --build "$build"

  rm -f "$build"/*.deb "$build"/*.tar.gz
  (cd "$build" && flock "$lock" cpack)
  rm -f "$out"/*.deb "$out"/*.tar.gz
  mv "$build"/*.deb "$build"/*.tar.gz "$out"/
esac

case " $platforms " in *" windows "*)
  # The executable of the windows preset's build (the one its tests run), configured where it
  # is not yet; the packaging script takes only the -D options.
  if [ ! -f build/windows/CMakeCache.txt ]; then flock "$lock" cmake --preset windows >/dev/null; fi
  flock "$lock" cmake --build --preset windows --target veltrisca >/dev/null
  for arg; do
    shift
    case $arg in -D*) set -- "$@" "$arg" ;; esac
  done
  rm -f "$out"/*-setup.exe "$out"/*-windows-x64.zip
  flock "$lock" cmake "$@" -DSOURCE_DIR="$repo" -DEXE="$repo/build/windows/src/veltrisca.exe" \
    -DWORK="$repo/build/package-windows" -DOUT="$out" -P packaging/windows/package.cmake
esac
ls -l "$out"

#!/bin/sh
# Builds the packages and tests them as installed (tests/package): the default package (the demo
# scripts, the system's python3) and a vendor's package (their own scripts folder and a private
# interpreter), each unpacked into a temporary root and run under Xvfb through the wizard to the
# web UI on port 7860 (those runs skip when 7860 is taken). Arguments go to pytest.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
. scripts/stage.sh
scripts/install-deps.sh

# A vendor's product: the demo scripts plus a marker file, and for the private interpreter a copy
# of the system's, which finds its standard library through its built-in prefix.
vendor="$repo/build/vendor-product"
rm -rf "$vendor"
mkdir -p "$vendor/python" "$vendor/python-dist/bin"
cp python/wizard.py python/web.py "$vendor/python/"
echo "the vendor's scripts folder" > "$vendor/python/product.txt"
cp "$(readlink -f /usr/bin/python3)" "$vendor/python-dist/bin/python3"

stage package-vendor-build env VELTRISCA_PACKAGES_OUT=build/packages-vendor scripts/package.sh \
  -DVELTRISCA_SHIP_SCRIPTS_DIR="$vendor/python" -DVELTRISCA_SHIP_PYTHON_DIST="$vendor/python-dist"
stage package-build scripts/package.sh

stage package-tests flock /tmp/veltrisca-build.lock xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/package "$@"

# Sourced by the scripts that build or measure under the machine-wide build lock: one build, test
# run or benchmark at a time on this machine (flock on one file). VELTRISCA_BUILD_LOCK names the
# file; every developer's and CI's scripts share the default.
VELTRISCA_BUILD_LOCK=${VELTRISCA_BUILD_LOCK:-/tmp/veltrisca-build.lock}
export VELTRISCA_BUILD_LOCK

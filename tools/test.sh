#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test in the
# optimised build and in the address+undefined sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=$(nproc)
# One compiler cache for every checkout on this machine: paths below the
# checkout are hashed relative to it, so a fresh clone reuses earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
for preset in release asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The threaded modules' tests once more under the thread sanitizer. Only their
# own binaries are built there, to keep the run short.
echo "=== tsan ==="
cmake --preset tsan >/dev/null
targets=$(cmake --build --preset tsan --target help)
for t in test_resource test_logging test_graphics test_platform_gpu test_serialize; do
  if grep -q "^$t:" <<<"$targets"; then
    cmake --build --preset tsan -j "$jobs" --target "$t"
    "build/tsan/tests/$t" --gtest_brief=1
  fi
done

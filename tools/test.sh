#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then configures, builds and
# runs the optimised build (every benchmark and fuzz target compiles, the fuzz
# corpora replay, and the quick preset's test binaries run), every test in the
# address+undefined sanitizer build, then every test binary that runs threads
# under the thread sanitizer. Only the quick test binaries run optimised, so
# that a cold run on two cores keeps within the CI budget.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# Formatting first: it takes seconds and fails before any build does.
echo "=== format ==="
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
# One compiler cache for every checkout on this machine: paths below the
# checkout are hashed relative to it, so a fresh clone reuses earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
echo "=== quick ==="
cmake --preset quick >/dev/null
cmake --build --preset quick -j "$jobs"
ctest --preset quick -j "$jobs"

# Every test binary runs whole, once, beside the other binaries: a sanitized
# process costs more to start than most tests take, so one process a test (as
# ctest runs them) would double the stage. ctest runs the tests that are not
# GoogleTest cases, whose names hold no dot.
echo "=== asan ==="
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -E '[.]'
export MORVATH_SOURCE_DIR="$PWD"
run_whole() {
  local log
  log=$(mktemp)
  if "$1" --gtest_brief=1 >"$log" 2>&1; then
    echo "passed: $1"
  else
    cat "$log"
    echo "FAILED: $1"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}
export -f run_whole
cmake --build --preset asan --target help | sed -n 's|^\(test_[a-z0-9_]*\):.*|build/asan/tests/\1|p' |
  xargs -P "$jobs" -I{} bash -c 'run_whole {}'

# The test binaries whose code runs threads, once more under the thread
# sanitizer. Only their own binaries are built there, to keep the run short;
# one that the build does not define is a failure, never a silent skip.
echo "=== tsan ==="
cmake --preset tsan >/dev/null
tsan_tests=(test_io test_kernel test_runtime test_resource test_logging test_graphics test_platform_gpu
  test_platform_os test_game_sys test_game_main test_game_res test_game_pad test_serialize test_platform_pad
  test_input test_game_render)
targets=$(cmake --build --preset tsan --target help)
for t in "${tsan_tests[@]}"; do
  if ! grep -q "^$t:" <<<"$targets"; then
    echo "test.sh: the tsan build has no target $t" >&2
    exit 1
  fi
done
# One build for all of them, so no core waits while one binary links.
cmake --build --preset tsan -j "$jobs" --target "${tsan_tests[@]}" morvath
# Side by side, as in the address+undefined stage: most of their time is the
# sanitizer's, and one binary alone keeps a core idle while it waits on threads.
printf 'build/tsan/tests/%s\n' "${tsan_tests[@]}" | xargs -P "$jobs" -I{} bash -c 'run_whole {}'
# The whole program with its render thread and workers, start to exit.
ctest --preset tsan -R '^morvath_smoke'

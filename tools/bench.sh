#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark; extra arguments go to
# each benchmark binary (for example --benchmark_filter=Heap).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for b in build/release/bench/bench_*; do
  echo "=== $(basename "$b") ==="
  "$b" "$@"
done

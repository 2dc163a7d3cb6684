#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, growing its corpus:
#   tools/fuzz.sh <name> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: tools/fuzz.sh <name> [seconds]}
seconds=${2:-300}
bash tools/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$name" -j "$(nproc)"
mkdir -p "build/fuzz/corpus/$name"
"build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" "build/fuzz/corpus/$name" "fuzz/corpus/$name"

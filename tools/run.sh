#!/usr/bin/env bash
# Builds the game program and runs it headless, with its user folder, lock
# and working folder under build/release/run and 6 GiB of installed memory
# as the memory stand-in's record, so the run does not depend on the
# machine. The window closes after N frame ticks (the first argument when it
# is a number, else 600; 0 closes it as soon as it exists) and the clock runs
# scaled (four times as fast), so the run ends by itself in a few seconds;
# further arguments go to the program after these and win over them (for
# example --KSsysprop_add_entry Platform.Run.FrameRateMode=1).
set -euo pipefail
frames=600
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  frames=$1
  shift
fi
cd "$(dirname "$0")/.."
# A fresh machine needs the packages first; a set-up one pays nothing.
bash tools/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target morvath
run="$PWD/build/release/run"
mkdir -p "$run/work"
cd "$run/work"
exec "$run/../game/main/morvath" \
  --KSsysprop_add_entry "Platform.UserRoot=$run/user" \
  --KSsysprop_add_entry "Platform.Lock.Folder=$run/lock" \
  --KSsysprop_add_entry "Platform.Memory.Modules=6442450944" \
  --KSsysprop_add_entry "Platform.Window.CloseAfterFrames=$frames" \
  --KSsysprop_add_entry "Platform.Clock.Mode=scaled" \
  --KSsysprop_add_entry "Platform.Clock.Scale=4" \
  "$@"

#!/usr/bin/env bash
# Builds the game program and runs it headless, with its user folder, lock
# and working folder under build/release/run and 6 GiB of installed memory
# as the memory stand-in's record, so the run does not depend on the
# machine. The window closes after 600 frame ticks and the clock runs scaled
# (four times as fast), so the run ends by itself in a few seconds; extra
# arguments go to the program after these and win over them (for example
# --KSsysprop_add_entry Platform.Window.CloseAfterFrames=60).
set -euo pipefail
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
  --KSsysprop_add_entry "Platform.Window.CloseAfterFrames=600" \
  --KSsysprop_add_entry "Platform.Clock.Mode=scaled" \
  --KSsysprop_add_entry "Platform.Clock.Scale=4" \
  "$@"

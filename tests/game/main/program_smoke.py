#!/usr/bin/env python3
"""Runs the game program headless for N frames and checks its report.

Usage: program_smoke.py PROGRAM RUN_FOLDER N [extra Platform entries...]
"""
import math
import os
import re
import subprocess
import sys


def number(pattern, text):
    match = re.search(pattern, text, re.MULTILINE)
    if not match:
        sys.exit(f"report line missing: {pattern}\n{text}")
    return [int(group) for group in match.groups()]


def main():
    program, run, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    extra = sys.argv[4:]
    os.makedirs(os.path.join(run, "work"), exist_ok=True)
    arguments = [program]
    for entry in [f"Platform.UserRoot={run}/user", f"Platform.Lock.Folder={run}/lock",
                  "Platform.Memory.Modules=6442450944", f"Platform.Window.CloseAfterFrames={frames}"] + extra:
        arguments += ["--KSsysprop_add_entry", entry]
    result = subprocess.run(arguments, cwd=os.path.join(run, "work"), capture_output=True, text=True, timeout=300)
    text = result.stdout + result.stderr
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    check(result.returncode == 0, f"exit code {result.returncode}")
    (ran,) = number(r"^frames run: (\d+)$", text)
    check(frames <= ran <= frames + 2, f"frames run {ran}, wanted {frames} to {frames + 2}")
    submitted, with_root, without = number(r"^graphics: (\d+) frames submitted, (\d+) with the root plan, (\d+) with plan 0$", text)
    check(submitted == ran + 1, f"{submitted} frames submitted for {ran} frames and the shutdown frame")
    presents, vblanks, mode = number(r"^presents: (\d+), vertical blanks: (\d+), frame-rate mode (\d+)", text)
    check(presents >= math.ceil((frames - 1) / 2), f"{presents} presents for {frames} frames")
    if "Platform.Clock.Mode=virtual" in extra:
        check(presents == with_root, f"{presents} presents, {with_root} frames with the root plan")
    # The count starts with the first present, and the last is read as it is
    # made: two fewer blanks than presents at one blank per present.
    wanted = 2 * (presents - 2) if mode == 1 else presents - 2
    check(vblanks >= wanted, f"{vblanks} vertical blanks for {presents} presents in mode {mode}")
    check(re.search(r"^components: render targets made, draw-context factory made, screen shot made, gamma plan made$",
                    text, re.M) is not None, "the graphics manager's components were not all made")
    live, capacity = number(r"^entities: (\d+) live at exit of (\d+)$", text)
    check(0 < live < capacity, f"{live} live entities")
    peak, _, _, buffer = number(r"^command bytes, largest frame: (\d+) \((\d+) header, (\d+) payload\) of (\d+)", text)
    check(0 < peak < buffer // 2, f"largest frame {peak} bytes of {buffer}")
    if failures:
        sys.exit("\n".join(failures) + "\n" + text)
    print(text)


if __name__ == "__main__":
    main()

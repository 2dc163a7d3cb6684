#!/usr/bin/env python3
"""Runs the game program headless for N frames and checks its report.

Usage: program_smoke.py PROGRAM RUN_FOLDER N [--runs K] [extra Platform entries...]

The program runs K times (default 2) in the same folder; every report line
not marked "(timing)" must be the same in each run.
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


def run_program(program, run, frames, extra):
    os.makedirs(os.path.join(run, "work"), exist_ok=True)
    arguments = [program]
    for entry in [f"Platform.UserRoot={run}/user", f"Platform.Lock.Folder={run}/lock",
                  "Platform.Memory.Modules=6442450944", f"Platform.Window.CloseAfterFrames={frames}"] + extra:
        arguments += ["--KSsysprop_add_entry", entry]
    return subprocess.run(arguments, cwd=os.path.join(run, "work"), capture_output=True, text=True, timeout=300)


def steady_lines(stdout):
    return [line for line in stdout.splitlines() if not line.endswith("(timing)")]


def check_report(result, frames, extra, check):
    text = result.stdout + result.stderr
    virtual = "Platform.Clock.Mode=virtual" in extra
    check(result.returncode == 0, f"exit code {result.returncode}")
    (ran,) = number(r"^frames run: (\d+) \(timing\)$", text)
    check(frames <= ran <= frames + 2, f"frames run {ran}, wanted {frames} to {frames + 2}")
    submitted, with_root, without = number(r"^graphics: (\d+) frames submitted, (\d+) with the root plan, (\d+) with plan 0 \(timing\)$", text)
    check(submitted == ran + 1, f"{submitted} frames submitted for {ran} frames and the shutdown frame")
    presents, vblanks, mode, display, rate = number(
        r"^presents: (\d+), vertical blanks: (\d+), frame-rate mode (\d+), display mode (\d+), limiter rate (\d+) \(timing\)$",
        text)
    check(presents >= math.ceil((frames - 1) / 2), f"{presents} presents for {frames} frames")
    if virtual:
        check(presents == with_root, f"{presents} presents, {with_root} frames with the root plan")
    for entry in extra:
        if entry.startswith("Platform.Run.FrameRateMode="):
            check(mode == int(entry.split("=")[1]), f"frame-rate mode {mode} for {entry}")
        if entry.startswith("Platform.Run.DisplayMode="):
            check(display == int(entry.split("=")[1]), f"display mode {display} for {entry}")
    # Full screen sets the limiter's rate by mode; a window keeps the rate the
    # device started with.
    wanted_rate = {0: 30, 1: 60, 4: 60, 5: 140}.get(mode, 60) if display == 0 else 60
    check(rate == wanted_rate, f"limiter rate {rate} in mode {mode}, display mode {display}")
    # Mode 1 waits two blanks a frame from the first present on. The paced
    # present of the other modes starts its clock at the first present with a
    # target of blank 0, so the second goes out in that same blank and the
    # last of P returns at blank P - 2, where a virtual clock stays.
    wanted = 2 * (presents - 1) if mode == 1 else presents - 2
    check(vblanks >= wanted, f"{vblanks} vertical blanks for {presents} presents in mode {mode}")
    check(re.search(r"^components: render targets made, draw-context factory made, screen shot made, gamma plan made$",
                    text, re.M) is not None, "the graphics manager's components were not all made")
    (clears,) = number(r"^clears: (\d+) \(timing\)$", text)
    # Every frame with the root plan clears system surface 0 once, unless
    # mode 1's pacing leaves a late frame undrawn.
    if mode == 1:
        check(0 < clears <= with_root, f"{clears} clears for {with_root} frames with the root plan")
    else:
        check(clears == with_root, f"{clears} clears for {with_root} frames with the root plan")
    created, live, peak, early, capacity = number(
        r"^entities: (\d+) created, (\d+) live at exit, high-water mark (\d+) \((\d+) after the first frame\) of (\d+)$",
        text)
    check(0 < live <= peak <= created and peak < capacity, f"{created} created, {live} live, peak {peak}")
    if ran >= 1:
        check(peak == early, f"the entity high-water mark rose from {early} to {peak} after the first frames")
    peak_bytes, _, _, buffer = number(r"^command bytes, largest frame: (\d+) \((\d+) header, (\d+) payload\) of (\d+)", text)
    check(0 < peak_bytes < buffer // 2, f"largest frame {peak_bytes} bytes of {buffer}")
    timed = number(r"^render thread means: frame [\d.]+ us \(item 0, (\d+) runs\), replay [\d.]+ us \(item 1, (\d+) runs\), "
                   r"draw [\d.]+ us \(item 2, (\d+) runs\), present [\d.]+ us \(item 7, (\d+) runs\) \(timing\)$", text)
    # Each submit reads back the frame before it: all but the shutdown frame.
    check(timed[0] >= ran and timed[1] == timed[0], f"timing items read for {timed[0]} and {timed[1]} frames")
    number(r"^deferred bodies: worker 0 (\d+), worker 1 (\d+)$", text)


def main():
    program, run, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    extra = sys.argv[4:]
    runs = 2
    if extra[:1] == ["--runs"]:
        runs, extra = int(extra[1]), extra[2:]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    results = [run_program(program, run, frames, extra) for _ in range(runs)]
    for result in results:
        check_report(result, frames, extra, check)
    for index, result in enumerate(results[1:], 2):
        first, again = steady_lines(results[0].stdout), steady_lines(result.stdout)
        for a, b in zip(first, again):
            check(a == b, f"run {index} differs from run 1 on a line not marked as timing:\n  {a}\n  {b}")
        check(len(first) == len(again), f"run {index} has {len(again)} steady lines, run 1 {len(first)}")
    text = "\n".join(result.stdout + result.stderr for result in results)
    if failures:
        sys.exit("\n".join(failures) + "\n" + text)
    print(text)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs the game program headless for N frames and checks its report.

Usage: program_smoke.py PROGRAM RUN_FOLDER N [--runs K] [extra Platform entries...]

The program runs K times (default 2) in the same folder; every report line
not marked "(timing)" must be the same in each run.
"""
import math
import os
import re
import struct
import subprocess
import sys
import zlib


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


def read_png(path):
    """Width, height and the unfiltered RGB rows of an 8-bit RGB PNG file."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError(f"bad CRC in {kind}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f"not 8-bit RGB: {header}")
    raw = zlib.decompress(compressed)
    stride = width * 3
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{len(raw)} bytes of image data for {width} x {height}")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind > 4:
            raise ValueError(f"filter {kind}")
        if not any(line) and not any(previous):
            pass  # every filter keeps zeros over zeros
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind in (1, 3, 4):
            for x in range(stride):
                left = line[x - 3] if x >= 3 else 0
                up, corner = previous[x], previous[x - 3] if x >= 3 else 0
                if kind == 1:
                    guess = left
                elif kind == 3:
                    guess = (left + up) // 2
                else:
                    p = left + up - corner
                    guess = min((abs(p - left), 0, left), (abs(p - up), 1, up), (abs(p - corner), 2, corner))[2]
                line[x] = (line[x] + guess) & 0xFF
        rows.append(line)
        previous = line
    return width, height, rows


def check_pictures(work, frames, presents, check):
    """The chosen presents' pictures: each a whole frame of the clear colour."""
    for present in frames:
        path = os.path.join(work, f"frame-{present}.png")
        if present > presents:
            check(not os.path.exists(path), f"{path} written for a present that never came")
            continue
        try:
            width, height, rows = read_png(path)
        except (OSError, ValueError, TypeError, zlib.error) as error:
            check(False, f"{path}: {error}")
            continue
        check(width > 0 and height > 0, f"{path} is {width} x {height}")
        check(all(not any(row) for row in rows), f"{path} is not black, the colour each frame clears to")
    written = sorted(name for name in os.listdir(work) if name.startswith("frame"))
    wanted = sorted(f"frame-{present}.png" for present in frames if present <= presents)
    check(written == wanted, f"pictures written: {written}, wanted {wanted}")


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
    # Every frame with the root plan clears system surface 0 once, unless the
    # pacing leaves a late frame undrawn: on a loaded machine in any mode, on
    # the virtual clock only in mode 1, whose frames take two blanks.
    if virtual and mode != 1:
        check(clears == with_root, f"{clears} clears for {with_root} frames with the root plan")
    else:
        check(0 < clears <= with_root, f"{clears} clears for {with_root} frames with the root plan")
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
    return presents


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

    chosen = []
    for entry in extra:
        if entry.startswith("Platform.Gpu.ScreenshotFrames="):
            chosen = [int(frame) for frame in entry.split("=", 1)[1].split(",")]
    work = os.path.join(run, "work")
    results = []
    for _ in range(runs):
        if os.path.isdir(work):
            for name in os.listdir(work):
                if name.startswith("frame"):
                    os.remove(os.path.join(work, name))
        results.append(run_program(program, run, frames, extra))
        presents = check_report(results[-1], frames, extra, check)
        if chosen:
            check_pictures(work, chosen, presents, check)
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

#!/usr/bin/env python3
# Include-order check: fails when a quoted include runs against the module order.
#
# Modules form a ladder from the platform up to the game; a file may include its
# own module and any module below it, never one above. The kernel and the
# runtime share a rung because they are one target. Tests, benchmarks and their
# support code sit on the rung of the module they exercise. Game modules may
# include each other (their order is a guide, enforced by interfaces), but
# nothing outside game/ includes them. Production code never includes tests/.
#
# Usage: check_include_order.py <source-root>
#        check_include_order.py --self-test
# Exit status 0 when every include runs down the ladder, 1 otherwise (each
# offending include is printed as file:line). The self-test runs the check on
# small made-up trees, so a checker that stopped seeing faults fails too.
import os
import re
import sys
import tempfile

# The ladder, lowest first; modules on one line share a rung.
LADDER = [
    ["platform/os"],
    ["platform/gpu", "platform/pad", "platform/audio", "platform/movie", "platform/steam", "platform/physics"],
    ["engine/kernel", "engine/runtime"],
    ["engine/math"],
    ["engine/compression"],
    ["engine/io"],
    ["engine/logging"],
    ["engine/resource"],
    ["engine/serialize", "engine/chunkdata"],
    ["engine/input"],
    ["engine/graphics"],
    ["engine/kystate"],
    ["engine/lua"],
    ["engine/network"],
    ["libs/bfx"],
    ["libs/sonaria"],
    ["libs/kymenu"],
    ["libs/facegen"],
    ["libs/svfw", "libs/brassnet", "libs/tidewell"],
]
GAME_RUNG = len(LADDER)
# Shared test helpers stand on the core: every test binary links the core.
TEST_SUPPORT = {"tests/support": 2, "tests/testapp": 2}
# Benchmark sources are named after the module they measure.
BENCH_PREFIX = {
    "kernel": "engine/kernel",
    "runtime": "engine/runtime",
    "math": "engine/math",
    "compression": "engine/compression",
    "io": "engine/io",
    "logging": "engine/logging",
    "resource": "engine/resource",
    "serialize": "engine/serialize",
    "chunkdata": "engine/chunkdata",
    "input": "engine/input",
    "graphics": "engine/graphics",
}
SCANNED = ["platform", "engine", "libs", "game", "tests", "bench"]
SKIPPED = ["tests/data"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")

RUNG = {module: rung for rung, modules in enumerate(LADDER) for module in modules}


def module_rung(path):
    """Rung of a repository-relative path, or None when it names no module."""
    if path.startswith("game/"):
        return GAME_RUNG
    # Support code for one module's tests stands on that module's rung.
    if path.startswith("tests/support/"):
        folder = path.split("/")[2]
        if "engine/" + folder in RUNG:
            return RUNG["engine/" + folder]
    for prefix, rung in TEST_SUPPORT.items():
        if path.startswith(prefix + "/"):
            return rung
    if path.startswith("tests/"):
        return module_rung(path[len("tests/") :])
    if path.startswith("bench/"):
        stem = os.path.basename(path).split("_")[0]
        target = BENCH_PREFIX.get(stem)
        return RUNG[target] if target else None
    parts = path.split("/")
    return RUNG.get("/".join(parts[:2]))


def check_file(root, rel):
    """Offending includes of one file, as messages."""
    problems = []
    own = module_rung(rel)
    if own is None:
        if rel.startswith("bench/") or rel.startswith("tests/"):
            return problems
        return [f"{rel}: folder is not on the module ladder"]
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            where = f"{rel}:{number}: includes {target}"
            if target.startswith("tests/") and not rel.startswith(("tests/", "bench/")):
                problems.append(f"{where} (production code includes a test file)")
                continue
            rung = module_rung(target)
            if rung is None:
                if "/" in target and not os.path.exists(os.path.join(root, target)):
                    problems.append(f"{where} (no such module)")
                continue
            if rung > own:
                problems.append(f"{where} (runs up the module order)")
    return problems


def check_tree(root):
    """Every offending include under root, and the number of files read."""
    problems = []
    checked = 0
    for top in SCANNED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            rel_folder = os.path.relpath(folder, root)
            if any(rel_folder == s or rel_folder.startswith(s + "/") for s in SKIPPED):
                continue
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    checked += 1
                    problems.extend(check_file(root, os.path.join(rel_folder, name)))
    return problems, checked


# (file, the include it holds, whether the tree passes)
SELF_TEST_CASES = [
    ("engine/io/fs/A.cpp", "engine/compression/B.h", True),
    ("engine/kernel/A.cpp", "engine/runtime/B.h", True),
    ("engine/runtime/A.cpp", "engine/kernel/B.h", True),
    ("engine/runtime/stream/A.cpp", "platform/os/thread/B.h", True),
    ("game/sys/A.cpp", "engine/resource/B.h", True),
    ("game/sys/A.cpp", "game/debugmenu/B.h", True),
    ("tests/engine/io/A.cpp", "tests/support/B.h", True),
    ("tests/engine/io/A.cpp", "engine/compression/B.h", True),
    ("bench/io_a.cpp", "engine/compression/B.h", True),
    ("tests/support/serialize/A.h", "engine/serialize/B.h", True),
    ("tests/support/serialize/A.h", "engine/graphics/B.h", False),
    ("engine/kernel/debug/A.cpp", "engine/io/B.h", False),
    ("engine/compression/A.cpp", "engine/io/B.h", False),
    ("engine/runtime/A.h", "engine/math/B.h", False),
    ("platform/os/A.cpp", "engine/kernel/B.h", False),
    ("engine/resource/A.cpp", "game/sys/B.h", False),
    ("libs/sonaria/A.cpp", "game/sys/B.h", False),
    ("engine/io/A.cpp", "tests/support/B.h", False),
    ("tests/engine/compression/A.cpp", "engine/io/B.h", False),
    ("bench/compression_a.cpp", "engine/logging/B.h", False),
    ("engine/unlisted/A.cpp", "engine/kernel/B.h", False),
]


def self_test():
    failures = 0
    for source, include, passes in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, source)
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(f'#include <cstdint>\n\n#include "{include}"\n')
            problems, checked = check_tree(root)
            if checked != 1 or (not problems) != passes:
                failures += 1
                print(f"self-test: {source} including {include} should {'pass' if passes else 'fail'}: {problems}")
    print(f"{len(SELF_TEST_CASES)} self-test cases, {failures} wrong")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print("usage: check_include_order.py <source-root> | --self-test", file=sys.stderr)
        return 2
    problems, checked = check_tree(argv[1])
    for p in problems:
        print(p)
    print(f"{checked} files checked, {len(problems)} includes against the module order")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks that each folder of the source tree includes only the folders below it.

    python3 tests/layers/layers_check.py SOURCE_DIR

Every folder that holds C++ is in the table below with the folders it may include from; one
that is not fails, so a new folder is placed before it is used. The build's include directories
already refuse most wrong includes; this names the file and line of any, also one that a shared
include directory or a path through ../ would let through.
"""
import pathlib
import re
import sys

# What each folder may include, besides itself: the folders just below it. What those may include
# it may include too (the table is closed over below), so a line names only the direct steps.
BELOW = {
    # The core's rooms, bottom first.
    "core/value": [],
    "core/rules": ["core/value"],
    "core/soft": ["core/rules"],
    "core/x87": ["core/soft"],  # its exact sine is the software unit's
    "core/conversion": ["core/rules"],
    "core": ["core/conversion", "core/x87", "core/soft"],
    # Above the core.
    "layout": [],
    "cmake": [],  # the toolchain's shims, forced into every file of the build they serve
    "trace": ["core"],
    "ui/panel_text": ["core"],
    # What both fronts show, and the batch protocol that the driver, the page and the fuzzers
    # answer.
    "view": ["trace"],
    "protocol": ["trace"],
    "marquee": ["view"],
    "tools": ["protocol", "view"],
    "ui": ["view", "marquee", "ui/panel_text", "layout"],
    "web": ["protocol", "view", "layout", "ui/panel_text"],
    # The benchmarks measure every layer, the window's path included.
    "bench": ["ui"],
    "tests/support": ["ui"],
    "fuzz": ["protocol", "ui/panel_text"],
}
# Single headers a folder may take from one that is not below it, nothing else of that folder.
HEADERS = {
    # The reference answers, not the window's test helpers beside them.
    "fuzz": {"tests/support": {"oracle.h"}},
}
# The tests may include what they test: every folder above.
TESTS = "tests"
BELOW[TESTS] = sorted(BELOW)
# Folders whose C++ is generated or fixture data, not code of a layer.
IGNORED = ("build", "tests/hostile/files", "fuzz/corpus")
SOURCE = {".h", ".cpp", ".cc", ".hpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def closure(table):
    """Each folder with everything below it, directly or not."""
    allowed = {}

    def visit(folder, seen=()):
        if folder in seen:
            raise SystemExit(f"layers table: a cycle through {folder}")
        if folder not in allowed:
            below = set()
            for lower in table[folder]:
                below |= {lower} | visit(lower, (*seen, folder))
            allowed[folder] = below
        return allowed[folder]

    for folder in table:
        visit(folder)
    return allowed


def folder_of(rel):
    """The table's folder that owns a file: the longest that holds it."""
    parent = rel.parent.as_posix()
    return max((f for f in BELOW if parent == f or parent.startswith(f + "/")), key=len,
               default=None)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    allowed = closure(BELOW)
    sources = []
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.suffix not in SOURCE or not path.is_file() or rel.parts[0].startswith("."):
            continue
        if any(rel.as_posix().startswith(i + "/") for i in IGNORED):
            continue
        sources.append(rel)
    faults = []
    # A header is known by its name, as the includes name it; two folders may share a name.
    owners_of = {}
    for rel in sources:
        owner = folder_of(rel)
        if owner is None:
            faults.append(f"{rel}: {rel.parent}/ is in no layer of tests/layers/layers_check.py")
        elif rel.suffix in {".h", ".hpp", ".inc"} and owner != TESTS:
            owners_of.setdefault(rel.name, set()).add(owner)
    for rel in sources:
        layer = folder_of(rel)
        if layer is None:
            continue
        text = (root / rel).read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = pathlib.PurePosixPath(m.group(1)).name
            owners = owners_of.get(name, set())
            single = {f for f, names in HEADERS.get(layer, {}).items() if name in names}
            if owners and not owners & ({layer} | allowed[layer] | single):
                faults.append(f"{rel}:{number}: {layer}/ includes {m.group(1)} of "
                              f"{', '.join(sorted(owners))}/, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

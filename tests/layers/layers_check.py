#!/usr/bin/env python3
"""Checks that each layer of the source tree includes only the layers below it.

    python3 tests/layers/layers_check.py SOURCE_DIR

core/ is at the bottom; trace/ stands on it; marquee/ and ui/panel_text/ on core/; tools/ on
core/ and trace/; ui/ on all of those. The build's include directories already refuse most
wrong includes; this names the file and line of any, also one that a shared include directory
would let through.
"""
import pathlib
import re
import sys

# What each layer may include, besides itself.
ALLOWED = {
    "core": [],
    "trace": ["core"],
    "marquee": ["core"],
    "ui/panel_text": ["core"],
    "tools": ["core", "trace"],
    "ui": ["core", "trace", "marquee", "ui/panel_text"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path, root):
    rel = path.relative_to(root).as_posix()
    return max((name for name in ALLOWED if rel.startswith(name + "/")), key=len, default=None)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    headers = {}
    for layer in ALLOWED:
        for h in (root / layer).glob("*.h"):
            headers.setdefault(h.name, set()).add(layer)
    faults = []
    for layer in ALLOWED:
        for source in sorted((root / layer).glob("*.[ch]*")):
            if layer_of(source, root) != layer:
                continue
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                owners = headers.get(pathlib.PurePosixPath(m.group(1)).name, set())
                if owners and not owners & {layer, *ALLOWED[layer]}:
                    faults.append(f"{source.relative_to(root)}:{number}: {layer}/ includes "
                                  f"{m.group(1)} of {', '.join(sorted(owners))}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The node driver answers a large mixed batch as the native driver on the same unit does.

    node_driver_test.py NATIVE_CALC NODE_CALC_JS

Every answer must be the same byte for byte, the traces' order of steps included: the core
takes its loads in a written order, never in the compiler's order of evaluating arguments.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from compare_builds import requests  # noqa: E402

def answers(command, stdin):
    env = dict(os.environ, LC_ALL="C")
    p = subprocess.run(command + ["--batch"], input=stdin.encode(), capture_output=True, env=env)
    return p.returncode, p.stdout.splitlines(), p.stderr


def main():
    native, node_js = sys.argv[1:3]
    batch, _ = requests()
    a = answers([native], batch)
    b = answers(["node", node_js], batch)
    if a[0] != b[0] or a[2] != b[2] or len(a[1]) != len(b[1]):
        print(f"status, standard error or length differ: {a[0]} {b[0]}, {len(a[1])} {len(b[1])} lines")
        return 1
    exact = 0
    for number, (request, x, y) in enumerate(zip(batch.splitlines(), a[1], b[1]), 1):
        if x == y:
            exact += 1
            continue
        print(f"line {number} differs:\n  request {request}\n  native {x[:300]!r}\n  node   {y[:300]!r}")
        return 1
    print(f"{len(a[1])} answers, all {exact} byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The node driver answers a large mixed batch as the native driver on the same unit does.

    node_driver_test.py NATIVE_CALC NODE_CALC_JS

Every answer must be the same byte for byte, but for the steps of the rows whose two loads the
core leaves to the compiler's order of evaluating arguments (GCC and clang differ there): those
traces must hold the same steps, and their outcome must be the same.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from compare_builds import requests  # noqa: E402

UNORDERED_ROWS = {1, 2, 3, 4, 8, 11, 13, 14}


def answers(command, stdin):
    env = dict(os.environ, LC_ALL="C")
    p = subprocess.run(command + ["--batch"], input=stdin.encode(), capture_output=True, env=env)
    return p.returncode, p.stdout.splitlines(), p.stderr


def row_of(request):
    try:
        r = json.loads(request)
    except ValueError:
        return None
    if not isinstance(r, dict) or "trace" not in r:
        return None
    row = r["trace"]
    if isinstance(row, int):
        return row
    captions = ["+", "-", "*", "/", "sqr(x)", "sqrt(x)", "abs(x)", "1/x", "sin", "cos", "arctan",
                "tg(x)", "exp", "ln", "Int(x)", "frac(x)", "Trunc(x)", "Round(x)", "Random ---------> x"]
    return captions.index(row) + 1 if row in captions else None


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
        if row_of(request) in UNORDERED_ROWS:
            ja, jb = json.loads(x), json.loads(y)
            same_steps = sorted(map(json.dumps, ja.get("trace", []))) == sorted(map(json.dumps, jb.get("trace", [])))
            rest = {k: v for k, v in ja.items() if k != "trace"} == {k: v for k, v in jb.items() if k != "trace"}
            if same_steps and rest:
                continue
        print(f"line {number} differs:\n  request {request}\n  native {x[:300]!r}\n  node   {y[:300]!r}")
        return 1
    print(f"{len(a[1])} answers, {exact} byte for byte, the rest the same steps in another order")
    return 0


if __name__ == "__main__":
    sys.exit(main())

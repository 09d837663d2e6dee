#!/usr/bin/env python3
"""Compares two builds of tesmira-calc answer for answer, byte for byte.

    python3 tests/tools/compare_builds.py OLD/tools/tesmira-calc NEW/tools/tesmira-calc

Feeds both the same large mixed set of batch requests (every row by number and by caption,
parse, format, trace, both separators, invalid texts, long digit strings, exponents at the
ends of the range) under LC_ALL=C and cs_CZ.UTF-8, and runs --trace on the command line, so that
a change meant to keep every result, message and trace line can be checked to do so. Prints the
first difference and exits 1 when there is one.
"""
import json
import os
import random
import subprocess
import sys

CAPTIONS = ["+", "-", "*", "/", "sqr(x)", "sqrt(x)", "abs(x)", "1/x", "sin", "cos", "arctan",
            "tg(x)", "exp", "ln", "Int(x)", "frac(x)", "Trunc(x)", "Round(x)",
            "Random ---------> x"]

FIXED_TEXTS = [
    "0", "-0", "1", "0.1", "0.2", "0.3", "1.5", "-2.5", "2.5", "3.5", "1e400", "-1e400", "1e-400",
    "1E308", "1.7976931348623157E308", "1.7976931348623159E308", "4.9E-324",
    "2.2250738585072014E-308", "1e4999", "1e-4999", "1e5000", "1e-5000", "1E499", "1e500", "abc",
    "", " ", ".", "-.", "+", "1e", "1e+", "1.2.3", "  12.5  ", "1,5", "0,1", "9223372036854775807",
    "9223372036854775808", "-9223372036854775809", "1E19", "3.14159265358979", "1e22", "709.9",
    "710", "-745", "-746", "100.1", "0.30000000000000004", "12345678901234567890123",
    "0.000000000000000000000000000012345678901234567890123456789", "1" * 40, "9" * 30 + "e-10",
    "0" * 25 + "1", "1e-4951", "1e4932", "1e4933", "1e-4950", "\u00a01", "1\u0000", "1 2", "e5",
    "-1E-5", "123456789012345678", "1234567890123456789", "12345678901234567891",
    "0.9999999999999995", "999999999999999.5", "99999999999999950000", "1e15", "1e16", "1e-3",
    "1e-4", "0.001", "0.0001", "1E2147483648", "1e-99999999999", "5e-1", "2e0", "1e1"]

FIXED_BITS = ["0000000000000000", "8000000000000000", "7FF0000000000000", "FFF0000000000000",
              "7FF8000000000000", "0000000000000001", "000FFFFFFFFFFFFF", "7FEFFFFFFFFFFFFF",
              "3FD3333333333334", "3FB999999999999A", "430C6BF526340000", "432C6BF526340000",
              "xyz", ""]


def requests():
    rng = random.Random(20261217)
    texts = list(FIXED_TEXTS)
    for _ in range(300):
        k = rng.randrange(5)
        if k == 0:
            texts.append(str(rng.uniform(-1e6, 1e6)))
        elif k == 1:
            texts.append("%.17g" % (rng.uniform(-1, 1) * 10 ** rng.randrange(-320, 310)))
        elif k == 2:
            texts.append("".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 60))))
        elif k == 3:
            texts.append("%de%d" % (rng.randrange(1, 10 ** 6), rng.randrange(-5200, 5200)))
        else:
            texts.append(rng.choice(["-", "+", ""]) + "".join(
                rng.choice("0123456789.eE+- ,x") for _ in range(rng.randrange(1, 12))))
    out = []
    for sep in [".", ","]:
        for t in texts:
            out.append({"parse": t.replace(".", ",") if sep == "," else t, "sep": sep})
    for _ in range(400):
        out.append({"format": "%016X" % rng.getrandbits(64)})
    for bits in FIXED_BITS:
        out.append({"format": bits})
        out.append({"format": bits, "sep": ","})
    out.append({"seed": 0})
    runs = []
    for row in range(1, 20):
        for _ in range(30):
            x, y = rng.choice(texts), rng.choice(texts)
            sep = rng.choice([".", ","])
            if sep == ",":
                x, y = x.replace(".", ","), y.replace(".", ",")
            row_name = rng.choice([row, CAPTIONS[row - 1]])
            out.append({"run": row_name, "x": x, "y": y, "sep": sep})
            out.append({"trace": row_name, "x": x, "y": y, "sep": sep})
            runs.append((str(row), x, y, sep))
    out += [{"run": 0, "x": "1"}, {"run": 20}, {"trace": "nope"}, {"draw": True},
            {"seed": 12345}, {"trace": 17}, {"run": 17}]
    # Operands as bits, in both separators: the carry text of each special double, and the bits
    # that are refused (a NaN, an infinity, no double at all).
    for bits in FIXED_BITS:
        out.append({"run": 1, "x_bits": bits, "y": "0"})
        out.append({"run": "*", "x": "1", "y_bits": bits, "sep": ","})
    lines = [json.dumps(o) for o in out] + ["not json", '{"run": "+", "x": 1}']
    return "\n".join(lines) + "\n", runs[::7]


def run(calc, args, stdin, locale):
    env = dict(os.environ, LC_ALL=locale)
    p = subprocess.run([calc] + args, input=stdin.encode(), capture_output=True, env=env)
    return p.returncode, p.stdout, p.stderr


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old, new = sys.argv[1:]
    batch, runs = requests()
    compared = 0
    for locale in ["C", "cs_CZ.UTF-8"]:
        a, b = run(old, ["--batch"], batch, locale), run(new, ["--batch"], batch, locale)
        for i, (la, lb) in enumerate(zip(a[1].splitlines(), b[1].splitlines())):
            if la != lb:
                print(f"{locale}: batch line {i + 1} differs:\n  request {batch.splitlines()[i]}"
                      f"\n  old {la[:400]!r}\n  new {lb[:400]!r}")
                return 1
        if a != b:
            print(f"{locale}: the batch answers differ in length, status or standard error")
            return 1
        compared += len(a[1].splitlines())
        for row, x, y, sep in runs:
            if "\0" in x + y:
                continue  # a NUL cannot be an argument
            args = ["--seed", "7", "--separator", sep, "--trace", "--", row, x, y]
            if run(old, args, "", locale) != run(new, args, "", locale):
                print(f"{locale}: tesmira-calc {' '.join(args)!r} differs")
                return 1
            compared += 1
    print(f"the same, byte for byte: {compared} answers")
    return 0


if __name__ == "__main__":
    sys.exit(main())

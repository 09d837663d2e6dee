#!/usr/bin/env python3
"""Checks tesmira-calc --batch against answers recorded from earlier builds.

    recorded_answers.py check UNIT CALC FILE    every recorded request must get the answer recorded
                                                for UNIT (hardware or software)
    recorded_answers.py record HARDWARE_CALC SOFTWARE_CALC FILE
                                                records the answers of an x87 build and of a
                                                software build (after a change meant to alter
                                                them, and only then)

TESMIRA_EMULATOR, when set, is the command (its words separated by ";") that runs CALC, for a
program built for another machine.

FILE holds one request a line: the locale it runs under, the request line and the x87 build's
answer, separated by tabs (a JSON line holds none), and where the software unit answers
otherwise, its answer in a fourth field. In this set the two units differ only in traces, which name
the unit they computed on, so the few lines that differ stand beside the answers both share.
The requests are a subset of compare_builds.py's (every run, parse and format request, and a few
traces), so that a change that should keep every answer is checked by the ordinary tests.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_builds import requests  # noqa: E402

TRACES = {"C": 12, "cs_CZ.UTF-8": 4}  # how many trace requests each locale keeps


def chosen():
    lines = requests()[0].splitlines()
    picked = []
    for locale, traces in TRACES.items():
        kept = 0
        for line in lines:
            if '"trace"' in line:
                if kept == traces:
                    continue
                kept += 1
            elif locale != "C":
                continue
            picked.append((locale, line))
    return picked


def answers(calc, locale, lines):
    env = dict(os.environ, LC_ALL=locale)
    emulator = [word for word in os.environ.get("TESMIRA_EMULATOR", "").split(";") if word]
    out = subprocess.run([*emulator, calc, "--batch"], input="".join(line + "\n" for line in lines).encode(),
                         capture_output=True, env=env, check=False).stdout
    return out.decode("utf-8").splitlines()


def installed(locale):
    """Whether the locale is installed; the C locale always is."""
    if locale == "C":
        return True
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    wanted = locale.lower().replace("utf-8", "utf8")
    return any(name.lower().replace("utf-8", "utf8") == wanted for name in names)


def run_all(calc, picked):
    by_locale = {}
    for locale, line in picked:
        by_locale.setdefault(locale, []).append(line)
    got = {locale: iter(answers(calc, locale, lines)) for locale, lines in by_locale.items()}
    return [(locale, line, next(got[locale], None)) for locale, line in picked]


def record(hardware_calc, software_calc, path):
    picked = chosen()
    hardware = run_all(hardware_calc, picked)
    software = run_all(software_calc, picked)
    with open(path, "w", encoding="utf-8") as f:
        for (locale, line, answer), (_, _, own) in zip(hardware, software):
            beside = "" if own == answer else f"\t{own}"
            f.write(f"{locale}\t{line}\t{answer}{beside}\n")
    return 0


def check(unit, calc, path):
    with open(path, encoding="utf-8") as f:
        fields = [line.rstrip("\n").split("\t") for line in f]
    # A line is (number, locale, request, the answer UNIT must give).
    recorded = [(number, r[0], r[1], r[3] if unit == "software" and len(r) > 3 else r[2])
                for number, r in enumerate(fields, 1)]
    missing = sorted({locale for _, locale, _, _ in recorded if not installed(locale)})
    if missing:
        print("not installed, so not checked: " + ", ".join(missing))
        recorded = [r for r in recorded if r[1] not in missing]
    results = run_all(calc, [(locale, request) for _, locale, request, _ in recorded])
    for (number, locale, request, want), (_, _, answer) in zip(recorded, results):
        if answer != want:
            print(f"{os.path.basename(path)}:{number} ({locale}, {unit} unit): {request}\n"
                  f"  recorded {want!r}\n  now      {answer!r}")
            return 1
    print(f"{len(recorded)} recorded answers of the {unit} unit, all the same")
    return 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "record":
        return record(*sys.argv[2:])
    if len(sys.argv) == 5 and sys.argv[1] == "check" and sys.argv[2] in ("hardware", "software"):
        return check(*sys.argv[2:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks tesmira-calc --batch against answers recorded from an earlier build.

    recorded_answers.py check CALC FILE     every recorded request must get its recorded answer
    recorded_answers.py record CALC FILE    records CALC's answers (after a change meant to alter
                                            them, and only then)

TESMIRA_EMULATOR, when set, is the command (its words separated by ";") that runs CALC, for a
program built for another machine.

FILE holds one request a line: the locale it runs under, the request line and the answer,
separated by tabs (a JSON line holds none).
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


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "record"):
        sys.exit(__doc__)
    mode, calc, path = sys.argv[1:]
    if mode == "record":
        with open(path, "w", encoding="utf-8") as f:
            for locale, line, answer in run_all(calc, chosen()):
                f.write(f"{locale}\t{line}\t{answer}\n")
        return 0
    with open(path, encoding="utf-8") as f:
        recorded = [line.rstrip("\n").split("\t") for line in f]
    missing = sorted({locale for locale, _, _ in recorded if not installed(locale)})
    if missing:
        print("not installed, so not checked: " + ", ".join(missing))
        recorded = [r for r in recorded if r[0] not in missing]
    results = run_all(calc, [(locale, request) for locale, request, _ in recorded])
    for number, ((locale, request, want), (_, _, answer)) in enumerate(zip(recorded, results), 1):
        if answer != want:
            print(f"{os.path.basename(path)}:{number} ({locale}): {request}\n"
                  f"  recorded {want!r}\n  now      {answer!r}")
            return 1
    print(f"{len(recorded)} recorded answers, all the same")
    return 0


if __name__ == "__main__":
    sys.exit(main())

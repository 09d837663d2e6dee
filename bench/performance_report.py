#!/usr/bin/python3
"""Writes docs/performance.md: one run on this machine, every ratio side by side.

The core: tesmira-bench's parse and format benchmarks beside glibc, fast_float and {fmt}, and the
operation rows (median CPU time of 5 repetitions). The whole program: Tesmira against an empty
Qt Widgets window with a 100 ms timer (bench/empty_window.cpp, built here with the tree's
compiler), runs interleaved under one Xvfb, each figure the median of the runs:
  - start to first window mapped (MapNotify of the titled window on the root window),
  - resident and proportional memory after start-up (VmRSS; Pss of /proc/PID/smaps_rollup),
  - idle CPU of all the process's threads over the idle span, and the X server's over the same,
  - bytes drawn per marquee tick: the area the window damages (XDamage raw rectangles) over
    the idle span, at 4 bytes a pixel, per 100 ms tick.

Usage: bench/performance_report.py BUILD_DIR [--runs N] [--idle SECONDS] [--out FILE]
  BUILD_DIR holds bench/tesmira-bench and ui/tesmira (a release or RelWithDebInfo build).
Needs Xvfb, python3, libX11 and libXdamage (scripts/deps.sh --test).
"""
import argparse
import ctypes
import datetime
import glob
import json
import os
import platform
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The X server start-up that the window tests use too.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from xserver import XServer, XServerError  # noqa: E402


def cache_value(build, name):
    for line in open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8"):
        if line.startswith(name + ":"):
            return line.split("=", 1)[1].strip()
    return ""


def build_empty_window(build, work):
    """Compiles the yardstick with the compiler and optimisation the tree was built with."""
    compiler = cache_value(build, "CMAKE_CXX_COMPILER") or "g++"
    build_type = cache_value(build, "CMAKE_BUILD_TYPE").upper()
    flags = (cache_value(build, "CMAKE_CXX_FLAGS") + " " +
             cache_value(build, "CMAKE_CXX_FLAGS_" + build_type)).split()
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], check=True,
                        capture_output=True, text=True).stdout.split()
    out = os.path.join(work, "empty-window")
    version = subprocess.run([compiler, "--version"], capture_output=True,
                             text=True).stdout.splitlines()[0]
    subprocess.run([compiler, "-std=c++20", "-fPIC", *flags,
                    os.path.join(ROOT, "bench", "empty_window.cpp"), "-o", out, *qt], check=True)
    return out, version, build_type or "(none)"


def core_benchmarks(bench):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["cpu_time"]  # nanoseconds per iteration
    return medians


COUNTED = [("parse", "`ParseNumber`"), ("fast_float", "fast_float `from_chars`"),
           ("strtold", "glibc `strtold`"), ("format", "`FormatNumberTo` (buffer)"),
           ("format_string", "`FormatNumber` (string)"), ("fmt", "{fmt} `format_to` `{:.15g}`"),
           ("row1", "`RunOperation` row 1")]
COUNTED_CALLS = 5000  # as tesmira-bench --calls makes them


def instruction_counts(bench):
    """Instructions per call under callgrind, which do not depend on the load; None without
    valgrind."""
    if not shutil.which("valgrind"):
        return None
    totals = {}
    for name in ["loop"] + [n for n, _ in COUNTED]:
        with tempfile.NamedTemporaryFile(prefix="tesmira-callgrind-") as out:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name,
                            "--toggle-collect=*CountedCalls*", bench, "--calls=" + name],
                           check=True, capture_output=True)
            summary = [line for line in open(out.name) if line.startswith("summary:")]
            totals[name] = int(summary[0].split()[1]) / COUNTED_CALLS
    return {n: totals[n] - totals["loop"] for n, _ in COUNTED}


# ---- X ----------------------------------------------------------------------------------------

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xdamage = ctypes.cdll.LoadLibrary("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
MAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK, DAMAGE_REPORT_RAW = 19, 1 << 19, 0


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class DamageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("area", Rectangle), ("geometry", Rectangle)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", MapEvent), ("damage", DamageEvent),
                ("pad", ctypes.c_long * 24)]


def process_cpu(pid):
    """CPU seconds of every thread of the process."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            total += int(open(path).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def memory_kib(pid):
    rss = pss = 0
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    for line in open("/proc/%d/smaps_rollup" % pid):
        if line.startswith("Pss:"):
            pss = int(line.split()[1])
    return rss, pss


def resident_by_mapping(pid):
    """Resident KiB by what is mapped: each library, the heap, font files, fontconfig's caches."""
    groups, name = {}, "[anon]"
    for line in open("/proc/%d/smaps" % pid):
        parts = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            name = parts[5] if len(parts) > 5 else "[anonymous]"
            continue
        if parts[0] != "Rss:":
            continue
        key = name if name.startswith("[") else os.path.basename(name)
        if "fontconfig" in name:
            key = "fontconfig's caches"
        elif name.endswith((".ttf", ".otf", ".pfb")):
            key = "font files"
        elif "/qt6/plugins/" in name:
            key = "Qt plugins"
        elif name.startswith("/memfd:") or name.startswith("/dev/shm"):
            key = "shared memory"
        groups[key] = groups.get(key, 0) + int(parts[1])
    return groups


def measure(command, title, cwd, env, display, xvfb_pid, idle):
    dpy = x11.XOpenDisplay(display.encode())
    x11.XSelectInput(dpy, x11.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(dpy)
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    event, window, mapped = Event(), None, None
    while mapped is None:
        if time.monotonic() - start > 30:
            proc.kill()
            sys.exit("%s: no window within 30 s" % command)
        if not x11.XPending(dpy):
            select.select([x11.XConnectionNumber(dpy)], [], [], 0.05)
            continue
        x11.XNextEvent(dpy, ctypes.byref(event))
        if event.type != MAP_NOTIFY:
            continue
        name = ctypes.c_char_p()
        if x11.XFetchName(dpy, event.map.window, ctypes.byref(name)) and \
                name.value == title.encode():
            mapped, window = time.monotonic() - start, event.map.window
    time.sleep(2.0)  # let start-up work settle before the idle span

    damage_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(dpy, ctypes.byref(damage_base), ctypes.byref(error_base)):
        sys.exit("the X server has no DAMAGE extension")
    xdamage.XDamageCreate(dpy, window, DAMAGE_REPORT_RAW)
    # A new damage object first reports the whole window; that is no drawing, so it is dropped.
    x11.XSync(dpy, 0)
    while x11.XPending(dpy):
        x11.XNextEvent(dpy, ctypes.byref(event))
    rss, pss = memory_kib(proc.pid)
    groups = resident_by_mapping(proc.pid)
    cpu_before, x_before = process_cpu(proc.pid), process_cpu(xvfb_pid)
    damaged, end = 0, time.monotonic() + idle
    while time.monotonic() < end:
        if not x11.XPending(dpy):
            select.select([x11.XConnectionNumber(dpy)], [], [], 0.05)
            continue
        x11.XNextEvent(dpy, ctypes.byref(event))
        if event.type == damage_base.value:  # XDamageNotify
            damaged += event.damage.area.width * event.damage.area.height
    cpu, x_cpu = process_cpu(proc.pid) - cpu_before, process_cpu(xvfb_pid) - x_before
    x11.XCloseDisplay(dpy)
    proc.terminate()
    proc.wait()
    return {"map_ms": 1000 * mapped, "rss_mib": rss / 1024, "pss_mib": pss / 1024,
            "cpu_pct": 100 * cpu / idle, "x_cpu_pct": 100 * x_cpu / idle,
            "bytes_per_tick": 4 * damaged / (idle / 0.1), "groups": groups}


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), platform.processor())
    qt = subprocess.run(["pkg-config", "--modversion", "Qt6Widgets"], capture_output=True,
                        text=True).stdout.strip()
    return "%s, %d cores; Linux %s; Qt %s" % (model, os.cpu_count(), platform.release(), qt)


def main():
    # Both programs meet a session bus, as on a desktop; without one Qt's libdbus would start a
    # bus daemon per run and leave it behind.
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ and shutil.which("dbus-run-session"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench", "tesmira-bench")
    tesmira = os.path.join(build, "ui", "tesmira")
    for path in (bench, tesmira):
        if not os.access(path, os.X_OK):
            sys.exit("%s is not built" % path)

    work = tempfile.mkdtemp(prefix="tesmira-perf-")
    try:
        empty, compiler, build_type = build_empty_window(build, work)
        print("core benchmarks ...", file=sys.stderr, flush=True)
        core = core_benchmarks(bench)
        print("instruction counts ...", file=sys.stderr, flush=True)
        instructions = instruction_counts(bench)

        try:
            xvfb = XServer()
        except XServerError as e:
            sys.exit(str(e))
        display = xvfb.display
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = xvfb.client_env(os.environ, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
        programs = [("Tesmira", [tesmira], "Tesmira", os.path.join(ROOT, "texts")),
                    ("empty window", [empty], "Empty", work),
                    ("empty window with a label", [empty, "--text"], "Empty with text", work)]
        runs = {name: [] for name, _, _, _ in programs}
        try:
            for run in range(args.runs):
                for name, command, title, cwd in programs:
                    runs[name].append(measure(command, title, cwd, env, display, xvfb.pid,
                                              args.idle))
                print("run %d of %d" % (run + 1, args.runs), file=sys.stderr, flush=True)
        finally:
            xvfb.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def med(name, key):
        return statistics.median(r[key] for r in runs[name])

    lines = [
        "# Performance",
        "",
        "One run of `bench/performance_report.py` on one machine, %s: %s. Build: %s, %s."
        % (datetime.date.today().isoformat(), machine(), build_type, compiler),
        "",
        "## Core conversions and operations",
        "",
        "Median CPU time per call of 5 repetitions of `tesmira-bench` over its fixed corpora.",
        "",
        "| benchmark | ns per call | ratio | goal |",
        "|---|---:|---|---|",
    ]

    def row(name, against=None, goal=""):
        t = core.get(name)
        if t is None:
            return
        ratio = "%.2f × %s" % (t / core[against], against) if against in core else ""
        lines.append("| %s | %.1f | %s | %s |" % (name, t, ratio, goal))

    row("BM_ParseNumber", "BM_FastFloat", "≤ 1.5 × BM_FastFloat")
    row("BM_ParseNumber", "BM_Strtold", "≤ 0.4 × BM_Strtold")
    row("BM_Strtold")
    row("BM_FastFloat")
    row("BM_FormatNumber", "BM_Fmt15g", "≤ 0.25 × BM_Fmt15g")
    row("BM_FormatNumber", "BM_SnprintfLg")
    row("BM_FormatNumberString", "BM_Fmt15g")
    row("BM_SnprintfLg")
    row("BM_Fmt15g")
    def row_number(name):
        return (name.startswith("BM_RunOperationTraced"), int(name.rsplit(":", 1)[1]))

    for name in sorted((n for n in core if n.startswith("BM_RunOperation")), key=row_number):
        row(name, goal="≤ 150 ns" if name == "BM_RunOperation/row:1" else "")

    if instructions:
        lines += ["", "Instructions per call (callgrind, %d calls over the same corpora, the loop's "
                  "own taken off); unlike the times, they do not depend on the load:" % COUNTED_CALLS,
                  "", "| call | instructions |", "|---|---:|"]
        for name, label in COUNTED:
            lines.append("| %s | %.0f |" % (label, instructions[name]))

    names = [name for name, _, _, _ in programs]
    lines += [
        "",
        "## The whole program",
        "",
        "Tesmira (started from `texts/`) against an empty Qt Widgets window of the same size with",
        "a 100 ms timer (`bench/empty_window.cpp`), and the same window showing one label, which",
        "brings in the font system that any text needs; under Xvfb 1024×768×24 without a window",
        "manager, inside one session bus, runs interleaved; medians of %d runs. Memory is read 2 s"
        % args.runs,
        "after the window is mapped; the idle span of %g s follows, with only the marquee" % args.idle,
        "(Tesmira) or the empty timer running. Bytes drawn: the area the window damages over the",
        "idle span (XDamage raw rectangles) at 4 bytes a pixel, per 100 ms tick.",
        "",
        "| figure | " + " | ".join(names) + " | Tesmira ÷ empty | Tesmira ÷ with label |",
        "|---|" + "---:|" * (len(names) + 2),
    ]
    figures = [("start to first window mapped (ms)", "map_ms", "%.1f"),
               ("resident memory, VmRSS (MiB)", "rss_mib", "%.1f"),
               ("proportional memory, Pss (MiB)", "pss_mib", "%.1f"),
               ("idle CPU (% of one core)", "cpu_pct", "%.3f"),
               ("X server CPU over the same span (%)", "x_cpu_pct", "%.3f"),
               ("bytes drawn per marquee tick", "bytes_per_tick", "%.0f")]
    over = []
    for label, key, fmt in figures:
        values = [med(name, key) for name in names]
        ratios = ["%.2f" % (values[0] / v) if v > 0 else "—" for v in values[1:]]
        lines.append("| %s | %s | %s |" % (label, " | ".join(fmt % v for v in values),
                                            " | ".join(ratios)))
        if key in ("map_ms", "rss_mib", "pss_mib") and values[1] > 0 and values[0] / values[1] > 1.2:
            over.append(label)
    lines += ["", "Every run:", "", "| program | " + " | ".join(k for _, k, _ in figures) + " |",
              "|---|" + "---:|" * len(figures)]
    for name in names:
        for r in runs[name]:
            lines.append("| %s | " % name + " | ".join(f % r[k] for _, k, f in figures) + " |")

    # Where Tesmira's resident memory goes beyond the empty window's, from the last run's smaps.
    mine, empty_groups = runs["Tesmira"][-1]["groups"], runs["empty window"][-1]["groups"]
    keys = sorted(set(mine) | set(empty_groups),
                  key=lambda k: mine.get(k, 0) - empty_groups.get(k, 0), reverse=True)
    lines += ["", "Resident memory by mapping where Tesmira holds most beyond the empty window "
              "(last run, KiB):", "", "| mapping | Tesmira | empty window | difference |",
              "|---|---:|---:|---:|"]
    for k in keys[:12]:
        lines.append("| %s | %d | %d | %+d |" % (k, mine.get(k, 0), empty_groups.get(k, 0),
                                                mine.get(k, 0) - empty_groups.get(k, 0)))
    lines += ["", ("Above 1.2 × the empty window: " + ", ".join(over) + ".") if over else
              "Start-up time and memory are within 1.2 × the empty window."]
    analysis = os.path.join(ROOT, "bench", "performance_notes.md")
    if os.path.exists(analysis):
        lines += ["", open(analysis, encoding="utf-8").read().rstrip()]
    text = "\n".join(lines) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()

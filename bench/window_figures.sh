#!/usr/bin/env bash
# Measures the window program as a learner's laptop runs it, under Xvfb: the time from start
# to the first window mapped, the resident memory, and the CPU it uses while sitting idle
# (only the marquee runs then). The same figures are taken of a bare Qt Widgets window whose
# 100 ms timer repaints one character cell, in the same run, runs interleaved; each figure is
# the median of the runs. Idle CPU is the CPU time of all the process's threads, read from
# /proc/PID/task/*/schedstat, over the idle span.
#
# Usage: bench/window_figures.sh [--runs N] [--idle SECONDS] [TESMIRA]
#   TESMIRA defaults to build/release/ui/tesmira, else build/dev/ui/tesmira.
# Needs Xvfb, a C++ compiler and Qt's development files (scripts/deps.sh --test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
idle=10
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) program=$(realpath "$1"); shift ;;
  esac
done
if [ -z "$program" ]; then
  for candidate in "$root/build/release/ui/tesmira" "$root/build/dev/ui/tesmira"; do
    [ -x "$candidate" ] && program=$candidate && break
  done
fi
[ -x "${program:-}" ] || { echo "window_figures.sh: no tesmira built (cmake --preset release)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The yardstick: an empty window and a 100 ms timer that repaints one cell, as the marquee does.
cat > "$work/baseline.cpp" <<'EOF'
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

class Window : public QWidget {
 public:
  int pos = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawText(183 + 13 * pos, 554 + painter.fontMetrics().ascent(), QStringLiteral("x"));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.setWindowTitle(QStringLiteral("Baseline"));
  window.resize(800, 600);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    window.pos = (window.pos + 1) % 32;
    window.update(183 + 13 * window.pos, 554, 13, 13);
  });
  timer.start(100);
  window.show();
  return app.exec();
}
EOF
# shellcheck disable=SC2046
g++ -std=c++17 -O2 -fPIC "$work/baseline.cpp" -o "$work/baseline" $(pkg-config --cflags --libs Qt6Widgets)

exec /usr/bin/python3 - "$program" "$work/baseline" "$root/texts" "$runs" "$idle" <<'EOF'
import ctypes, glob, os, select, statistics, subprocess, sys, tempfile, time

program, baseline, texts, runs, idle = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])

def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    data = b""
    while not data.endswith(b"\n"):  # the number and the newline come in two writes
        ready, _, _ = select.select([read_end], [], [], 20)
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            sys.exit("Xvfb did not start")
        data += chunk
    os.close(read_end)
    return xvfb, ":" + data.decode().strip()

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFlush.argtypes = [ctypes.c_void_p]

class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]

class Event(ctypes.Union):
    _fields_ = [("map", MapEvent), ("pad", ctypes.c_long * 24)]

MAP_NOTIFY, SUBSTRUCTURE_NOTIFY_MASK = 19, 1 << 19

def cpu_seconds(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            total += int(open(path).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total / 1e9

def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0

def measure(command, title, cwd, env, display):
    dpy = x11.XOpenDisplay(display.encode())
    x11.XSelectInput(dpy, x11.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(dpy)
    start = time.monotonic()
    proc = subprocess.Popen([command], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    mapped = None
    event = Event()
    while mapped is None:
        if time.monotonic() - start > 30:
            proc.kill()
            sys.exit("%s: no window within 30 s" % command)
        if not x11.XPending(dpy):
            select.select([x11.XConnectionNumber(dpy)], [], [], 0.05)
            continue
        x11.XNextEvent(dpy, ctypes.byref(event))
        if event.map.type != MAP_NOTIFY:
            continue
        name = ctypes.c_char_p()
        if x11.XFetchName(dpy, event.map.window, ctypes.byref(name)) and name.value == title.encode():
            mapped = time.monotonic() - start
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(dpy)
    time.sleep(2.0)  # let start-up work settle before the idle span
    cpu_before = cpu_seconds(proc.pid)
    time.sleep(idle)
    cpu = cpu_seconds(proc.pid) - cpu_before
    rss = rss_kib(proc.pid)
    proc.terminate()
    proc.wait()
    return mapped, rss, 100.0 * cpu / idle

xvfb, display = start_xvfb()
runtime = tempfile.mkdtemp(prefix="tesmira-bench-")
env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
    env.pop(name, None)
figures = {"tesmira": [], "baseline": []}
try:
    for run in range(runs):
        figures["tesmira"].append(measure(program, "Tesmira", texts, env, display))
        figures["baseline"].append(measure(baseline, "Baseline", runtime, env, display))
        print("run %d of %d done" % (run + 1, runs), file=sys.stderr, flush=True)
finally:
    xvfb.terminate()
    xvfb.wait()

def median(name, index):
    return statistics.median(f[index] for f in figures[name])

print("medians of %d runs, idle CPU over %g s, under Xvfb" % (runs, idle))
print("%-10s %16s %14s %12s" % ("", "first map (ms)", "RSS (MiB)", "idle CPU (%)"))
for name in ("tesmira", "baseline"):
    print("%-10s %16.1f %14.1f %12.3f" % (name, 1000 * median(name, 0), median(name, 1) / 1024,
                                          median(name, 2)))
base = median("baseline", 2)
ratio = median("tesmira", 2) / base if base > 0 else float("inf")
print("idle CPU ratio tesmira / baseline: %.2f (goal: at most 1.20) %s"
      % (ratio, "within" if ratio <= 1.2 else "OVER"))
EOF

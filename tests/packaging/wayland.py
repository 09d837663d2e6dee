#!/usr/bin/python3
"""Starts the built tesmira on a Wayland desktop, Debian's weston with its headless backend, and
checks that Qt opens the window natively (the Wayland plugin, not XWayland), that "+" gives 2
through the accessibility bus, and that the program ends when told to.

weston's headless backend has no input devices and weston has no command that closes another
program's window, so the program is ended as a session ends it at logout, with SIGTERM.
Run it inside its own session bus (dbus-run-session), which the accessibility bus needs.
Usage: wayland.py TESMIRA TEXTS_DIR OUT_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from window_driver import SKIP, fail, wait_for


def application(name):
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def control(app, name, role_not=None):
    """The first control of the application's window with this accessible name."""
    import pyatspi
    return pyatspi.findDescendant(
        app, lambda a: a is not None and a.name == name and a.getRole() != role_not)


def field_text(app, name):
    import pyatspi
    field = control(app, name, role_not=pyatspi.ROLE_LABEL)
    if field is None:
        return None
    text = field.queryText()
    return text.getText(0, text.characterCount)


def main():
    tesmira, texts, out_dir = sys.argv[1:4]
    if not os.path.exists(os.path.join(texts, "uvodTesmira.txt")):
        print("SKIP: %s holds no uvodTesmira.txt" % texts)
        return SKIP
    if shutil.which("weston") is None:
        fail("weston is missing; bash scripts/deps.sh --test installs it")
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        fail("run me inside dbus-run-session")
    os.makedirs(out_dir, exist_ok=True)
    weston_log = os.path.join(out_dir, "wayland_weston.log")
    app_log = os.path.join(out_dir, "wayland_tesmira.log")
    logs = (("weston", weston_log), ("tesmira", app_log))

    # A runtime folder of our own holds the socket, so no other compositor is ever reached.
    runtime = tempfile.mkdtemp(prefix="tesmira-wayland-")
    os.chmod(runtime, 0o700)
    socket = "wayland-tesmira"
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME")}
    base["XDG_RUNTIME_DIR"] = runtime
    weston = program = None
    try:
        with open(weston_log, "w") as log:
            weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=" + socket,
                 "--width=1024", "--height=768", "--idle-time=0", "--no-config"],
                env=base, stdout=log, stderr=subprocess.STDOUT)
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, socket))
                 or weston.poll() is not None, logs=logs)
        if weston.poll() is not None:
            fail("weston did not start", *logs)

        # As on a Wayland desktop: no platform forced, the session says it is Wayland.
        env = dict(base, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland", LC_ALL="C.UTF-8",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        with open(app_log, "w") as log:
            program = subprocess.Popen([tesmira], cwd=texts, env=env,
                                       stdout=log, stderr=subprocess.STDOUT)

        def window_or_end():
            if program.poll() is not None:
                return "ended"
            app = application("tesmira")
            return app if app is not None and control(app, "Tesmira") is not None else None

        app = wait_for("the window on the accessibility bus", window_or_end, step=0.25, logs=logs)
        if app == "ended":
            fail("the program ended with status %d before its window opened" % program.returncode,
                 *logs)
        maps = open("/proc/%d/maps" % program.pid).read()
        if "libqwayland" not in maps or "libqxcb" in maps:
            fail("Qt did not open the window through its Wayland plugin (qt6-wayland)", *logs)
        window = control(app, "Tesmira").queryComponent().getExtents(0)
        print("window on Wayland: client area %dx%d" % (window.width, window.height))

        # The operand fields hold 1 and 1 when the window opens.
        plus = control(app, "+")
        if plus is None:
            fail("no button \"+\"", *logs)
        plus.queryAction().doAction(0)
        wait_for("the result 2", lambda: field_text(app, "Výsledek") == "2", step=0.25, logs=logs)
        print("1 + 1 = 2 in the native Wayland window")

        if program.poll() is not None:
            fail("the program ended by itself with status %d" % program.returncode, *logs)
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the program did not end on SIGTERM", *logs)
        if status != -signal.SIGTERM:
            fail("the program ended with status %d, not by SIGTERM" % status, *logs)
        print("ended on SIGTERM")
        return 0
    finally:
        for process in (program, weston):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

"""Drives the built tesmira's real window on an X server, as a learner would: finds its windows
by title, clicks and types with real X events, reads its fields over the accessibility bus
(AT-SPI), and closes it as a window manager's close box does.

A failure prints FAIL and ends the script with status 1; SKIP is the status CTest counts as a
skipped test.
"""
import contextlib
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from xserver import XServer, XServerError

SKIP = 77


# Where a failure leaves a screenshot of the display, once the display exists.
failure_shot = {}


def fail(message, *logs):
    """Ends the script as failed; each of `logs` is a (name, path) whose file is printed."""
    print("FAIL: " + message, flush=True)
    for name, path in logs:
        try:
            with open(path, errors="replace") as log:
                print("--- %s:\n%s" % (name, log.read()))
        except OSError:
            pass
    if failure_shot:
        subprocess.run(["import", "-window", "root", failure_shot["path"]], env=failure_shot["env"],
                       capture_output=True, timeout=30)
        print("screenshot: " + failure_shot["path"])
    sys.exit(1)


@contextlib.contextmanager
def private_display(prefix, **settings):
    """A private Xvfb and a private runtime folder: yields (server, env), env being this
    process's environment with DISPLAY naming the server, XDG_RUNTIME_DIR the folder and
    `settings` on top; stops the server and removes the folder afterwards. Fails when no server
    would start."""
    try:
        server = XServer()
    except XServerError as e:
        fail(str(e))
    runtime = tempfile.mkdtemp(prefix=prefix)
    os.chmod(runtime, 0o700)
    try:
        yield server, server.client_env(os.environ, XDG_RUNTIME_DIR=runtime, **settings)
    finally:
        server.stop()
        shutil.rmtree(runtime, ignore_errors=True)


def wait_for(what, probe, seconds=20.0, step=0.1, logs=()):
    """Polls probe() until it returns something true; fails after a bounded wait."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(step)
    fail("timed out waiting for " + what, *logs)


def run(env, *command):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)


def visible_windows(env, title):
    """The mapped windows titled exactly so (xdotool's own match ignores case)."""
    found = run(env, "xdotool", "search", "--onlyvisible", "--name", "^%s$" % title).stdout
    return [w for w in found.split()
            if run(env, "xdotool", "getwindowname", w).stdout.rstrip("\n") == title]


def window_corner(env, window):
    info = run(env, "xwininfo", "-id", window).stdout
    left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    return left, top


def click(env, corner, place):
    run(env, "xdotool", "mousemove", str(corner[0] + place[0]), str(corner[1] + place[1]),
        "click", "1")


def close_window(display, window_id):
    """Asks the window to close as a window manager's close box does: WM_DELETE_WINDOW."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        fail("cannot open " + display)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window_id
    event.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XSendEvent(dpy, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFlush(dpy)
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(dpy)


def end_program(program, display, window):
    """Closes the window and checks that the program ends at once, cleanly."""
    close_window(display, int(window))
    try:
        status = program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end when its window was closed")
    output = program.stdout.read()
    if status != 0:
        fail("the program ended with status %d: %s" % (status, output))


def accessible_text(app_name, field_name, pid=None):
    """The text of the named field of the named application, read over AT-SPI; with `pid`,
    only of the application that process runs: one that has just ended may still be listed
    for a while, with its old texts."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != app_name:
            continue
        try:
            if pid is not None and app.get_process_id() != pid:
                continue
            # The label beside a field has the same name; the field is the one that is editable.
            for found in pyatspi.findAllDescendants(
                    app, lambda a: a is not None and a.name == field_name
                    and a.getRole() != pyatspi.ROLE_LABEL):
                try:
                    text = found.queryText()
                except NotImplementedError:
                    continue
                return text.getText(0, text.characterCount)
        except Exception:  # an application that has gone away while it was read
            continue
    return None


def press_until(env, key, what, done, tries=8):
    """Presses a key (a real key event, to whichever window has the keyboard) until done()
    holds: under load the window meant to get it may take a moment to become active."""
    for _ in range(tries):
        run(env, "xdotool", "key", key)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            if done():
                return
            time.sleep(0.1)
    fail("pressing %s did not lead to %s" % (key, what))

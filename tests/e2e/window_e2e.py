#!/usr/bin/python3
"""Starts the built tesmira in a real X window under Xvfb, as a learner would from texts/,
and uses it: the window's size and colours, a click on "+", the result read back through the
accessibility bus, and closing the window ending the program.

Run it inside its own session bus (dbus-run-session), which the accessibility bus needs.
Usage: window_e2e.py TESMIRA TEXTS_DIR OUT_DIR
"""
import ctypes
import os
import re
import select
import subprocess
import sys
import tempfile
import time

SKIP = 77


# Where a failure leaves a screenshot of the display, once the display exists.
failure_shot = {}


def fail(message):
    print("FAIL: " + message, flush=True)
    if failure_shot:
        subprocess.run(["import", "-window", "root", failure_shot["path"]], env=failure_shot["env"],
                       capture_output=True, timeout=30)
        print("screenshot: " + failure_shot["path"])
    sys.exit(1)


def wait_for(what, probe, seconds=20.0, step=0.1):
    """Polls probe() until it returns something true; fails after a bounded wait."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(step)
    fail("timed out waiting for " + what)


def start_xvfb():
    """Starts Xvfb on a free display number, which it reports through -displayfd."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    # Xvfb writes the number and then a newline in two writes: closing our end before the
    # newline has arrived would kill it with SIGPIPE.
    data = b""
    deadline = time.monotonic() + 20
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            xvfb.kill()
            fail("Xvfb did not start")
        data += chunk
    os.close(read_end)
    number = data.decode().strip()
    return xvfb, ":" + number


def run(env, *command):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)


def pixel(env, shot, x, y):
    out = run(env, "convert", shot, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-").stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in match.groups())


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


def accessible_text(app_name, field_name):
    """The text of the named field of the named application, read over AT-SPI."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != app_name:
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


def visible_windows(env, title):
    """The mapped windows titled exactly so (xdotool's own match ignores case)."""
    found = run(env, "xdotool", "search", "--onlyvisible", "--name", "^%s$" % title).stdout
    return [w for w in found.split()
            if run(env, "xdotool", "getwindowname", w).stdout.rstrip("\n") == title]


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


def start_without_introduction(tesmira, env, display):
    """From a folder without the texts, the error box comes first, titled by the program file,
    and only after it the window, with the panels' design texts."""
    empty = tempfile.mkdtemp(prefix="tesmira-e2e-empty-")
    program = subprocess.Popen([tesmira], cwd=empty, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        wait_for("the error box", lambda: visible_windows(env, "tesmira"))
        if visible_windows(env, "Tesmira"):
            fail("the main window showed before the error box was closed")
        press_until(env, "Return", "the window after the error box",
                    lambda: visible_windows(env, "Tesmira"))
        window = visible_windows(env, "Tesmira")[0]
        icon = run(env, "xprop", "-id", window, "_NET_WM_ICON").stdout
        if "Icon (16 x 16)" not in icon or "Icon (32 x 32)" not in icon:
            fail("the window has no 16 and 32 pixel icon")
        wait_for("the introduction panel's design text",
                 lambda: accessible_text("tesmira", "Úvod") == "Memo2", seconds=10, step=0.25)
        end_program(program, display, window)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def main():
    tesmira, texts, out_dir = sys.argv[1:4]
    if not os.path.exists(os.path.join(texts, "uvodTesmira.txt")):
        print("SKIP: %s holds no uvodTesmira.txt" % texts)
        return SKIP
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        fail("run me inside dbus-run-session")
    os.makedirs(out_dir, exist_ok=True)

    xvfb, display = start_xvfb()
    runtime = tempfile.mkdtemp(prefix="tesmira-e2e-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    failure_shot.update(path=os.path.join(out_dir, "window_e2e_failure.png"), env=env)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    program = None
    try:
        program = subprocess.Popen([tesmira], cwd=texts, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        window = wait_for("the window to be mapped",
                          lambda: visible_windows(env, "Tesmira"))[0]
        info = run(env, "xwininfo", "-id", window).stdout
        width = int(re.search(r"Width: (\d+)", info).group(1))
        height = int(re.search(r"Height: (\d+)", info).group(1))
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        # No window manager runs here, so there is no frame: the client is the whole 800 x 600.
        if (width, height) != (800, 600):
            fail("window is %dx%d, not 800x600" % (width, height))

        # Let the marquee type a few characters, then look at the window.
        time.sleep(1.5)
        shot = os.path.join(out_dir, "window_e2e.png")
        run(env, "import", "-window", "root", "-crop", "800x600+%d+%d" % (left, top), shot)
        result_colour = pixel(env, shot, 77 + 100, 78 + 10)
        if result_colour != (192, 220, 192):
            fail("the result field is %s, not the pale green (192, 220, 192)" % (result_colour,))

        # 1 + 1, clicked as a person would.
        run(env, "xdotool", "mousemove", str(left + 40 + 20), str(top + 137 + 20), "click", "1")
        result = wait_for("the result 2 over AT-SPI",
                          lambda: accessible_text("tesmira", "Výsledek") == "2" and "2",
                          seconds=20, step=0.25)
        explanation = accessible_text("tesmira", "Fragment programu") or ""
        expected = open(os.path.join(texts, "soucet.txt"), encoding="utf-8-sig").read()
        first_line = expected.splitlines()[0].strip() if expected.strip() else ""
        if first_line and first_line not in explanation:
            fail("the explanation panel does not show soucet.txt")
        run(env, "import", "-window", "root", "-crop", "800x600+%d+%d" % (left, top),
            os.path.join(out_dir, "window_e2e_after_click.png"))

        # 1 / 0: the error box takes the input; once closed, the keyboard is back on the
        # button, so Enter presses it again and the box returns; the result stays.
        run(env, "xdotool", "mousemove", str(left + 77 + 100), str(top + 35 + 10), "click", "1",
            "key", "ctrl+a", "type", "0")
        run(env, "xdotool", "mousemove", str(left + 181 + 20), str(top + 138 + 20), "click", "1")
        # Real key events throughout: a synthetic press to a window that its own release
        # then finds gone leaves the toolkit's keyboard state thinking the key is still down.
        wait_for("the error box", lambda: visible_windows(env, "tesmira"))
        press_until(env, "Return", "the error box closing",
                    lambda: not visible_windows(env, "tesmira"))
        press_until(env, "Return", "the focused button pressing again",
                    lambda: visible_windows(env, "tesmira"))
        press_until(env, "Return", "the error box closing",
                    lambda: not visible_windows(env, "tesmira"))
        if accessible_text("tesmira", "Výsledek") != "2":
            fail("the result field lost its earlier result after the error")

        # Closing the window ends the program at once.
        end_program(program, display, window)
        print("window 800x600, result field pale green, 1 + 1 = %s, closed cleanly" % result)

        start_without_introduction(tesmira, env, display)
        print("without the introduction: the error box first, then the window")
        return 0
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
            print("the program said: " + program.stdout.read())
        elif program is not None and program.returncode != 0:
            print("the program ended with status %d and said: %s"
                  % (program.returncode, program.stdout.read()))
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())

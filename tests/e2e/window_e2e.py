#!/usr/bin/python3
"""Starts the built tesmira in a real X window under Xvfb, as a learner would from texts/,
and uses it: the window's size and colours, a click on "+", the result read back through the
accessibility bus and carried into x through its context menu, a row repeated through Shift+F4
and its dialog, and closing the window ending
the program.

Run it inside its own session bus (dbus-run-session), which the accessibility bus needs.
Usage: window_e2e.py TESMIRA TEXTS_DIR OUT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from window_driver import (SKIP, accessible_text, end_program, fail, failure_shot, press_until,
                           private_display, run, visible_windows, wait_for)


def pixel(env, shot, x, y):
    out = run(env, "convert", shot, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-").stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in match.groups())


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

    with private_display("tesmira-e2e-", LC_ALL="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                         QT_ACCESSIBILITY="1") as (server, env):
        display = server.display
        failure_shot.update(path=os.path.join(out_dir, "window_e2e_failure.png"), env=env)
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

            # The result carried into x through the result field's context menu, as a person
            # does it: a right click, Up twice to the entry before its last ("Result to x",
            # before "Repeat…"), Enter.
            run(env, "xdotool", "mousemove", str(left + 77 + 70), str(top + 78 + 10), "click", "3")
            # A popup menu is an override-redirect window, which xdotool's search leaves out.
            wait_for("the context menu", lambda: re.search(
                r'"tesmira": \("tesmira" "tesmira"\)', run(env, "xwininfo", "-root", "-tree").stdout))
            run(env, "xdotool", "key", "Up", "Up", "Return")
            wait_for("the result carried into x over AT-SPI",
                     lambda: accessible_text("tesmira", "Operand x") == "2", seconds=20, step=0.25)

            # 0 + 0.1 repeated ten times through Shift+F4 and the dialog, typed as a person
            # types: the count over the one offered, Return; the fields read back over AT-SPI.
            run(env, "xdotool", "mousemove", str(left + 77 + 70), str(top + 8 + 10), "click", "1",
                "key", "ctrl+a", "type", "0")
            run(env, "xdotool", "mousemove", str(left + 77 + 70), str(top + 35 + 10), "click", "1",
                "key", "ctrl+a", "type", "0.1")
            press_until(env, "shift+F4", "the repeat's dialog",
                        lambda: visible_windows(env, "Repeat the computation"))
            count_field = "How many times (1 to 100000):"
            wait_for("the offered count over AT-SPI",
                     lambda: accessible_text("tesmira", count_field) == "10", seconds=20, step=0.25)
            run(env, "xdotool", "key", "ctrl+a", "type", "12")
            wait_for("the typed count", lambda: accessible_text("tesmira", count_field) == "12",
                     seconds=20, step=0.25)
            run(env, "xdotool", "key", "BackSpace", "type", "0")
            wait_for("the count corrected", lambda: accessible_text("tesmira", count_field) == "10",
                     seconds=20, step=0.25)
            run(env, "import", "-window", "root", os.path.join(out_dir, "window_e2e_repeat_dialog.png"))
            press_until(env, "Return", "the dialog closing",
                        lambda: not visible_windows(env, "Repeat the computation"))
            wait_for("the run's result over AT-SPI",
                     lambda: accessible_text("tesmira", "Výsledek") == "1", seconds=20, step=0.25)
            if accessible_text("tesmira", "Operand x") != "0.8999999999999999":
                fail("x does not hold the last step's x: %r" % accessible_text("tesmira", "Operand x"))
            if "3FEFFFFFFFFFFFFF" not in (accessible_text("tesmira", "Fragment programu") or ""):
                fail("the panel does not show the run's table")
            run(env, "import", "-window", "root", "-crop", "800x600+%d+%d" % (left, top),
                os.path.join(out_dir, "window_e2e_repeat_table.png"))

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
            if accessible_text("tesmira", "Výsledek") != "1":
                fail("the result field lost its earlier result after the error")

            # Closing the window ends the program at once.
            end_program(program, display, window)
            print("window 800x600, result field pale green, 1 + 1 = %s, carried into x, "
                  "0 + 0.1 repeated ten times, closed cleanly" % result)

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


if __name__ == "__main__":
    sys.exit(main())

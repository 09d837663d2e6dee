#!/usr/bin/python3
"""Starts the window of a cross-built package under the emulator, on a private X server, in the
packaged English texts: its main window must open alone (an error dialog would mean a text it
could not read) and the program must end cleanly when the window is closed. The package is the
one deb.sh built and unpacked into DEB_WORK_DIR/root.

TESMIRA_EMULATOR is the command that runs the target's programs (its words separated by ";").
Usage: emulated_window.py DEB_WORK_DIR
"""
import os
import subprocess
import sys
import time

from window_driver import end_program, fail, private_display, visible_windows, wait_for


def main():
    root = os.path.join(sys.argv[1], "root")
    program = os.path.join(root, "usr/bin/tesmira")
    texts = os.path.join(root, "usr/share/tesmira/texts/en")
    emulator = [word for word in os.environ.get("TESMIRA_EMULATOR", "").split(";") if word]
    if not emulator:
        fail("TESMIRA_EMULATOR names no emulator")
    if not os.path.exists(program):
        fail("no packaged program %s: deb.sh unpacks the package there" % program)

    with private_display("tesmira-emulated-", LC_ALL="C.UTF-8") as (server, env):
        started = None
        try:
            started = subprocess.Popen(emulator + [program], cwd=texts, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

            # An error dialog is titled by the program's file name.
            def main_window():
                if started.poll() is not None:
                    fail("the program ended with status %d before its window opened: %s"
                         % (started.returncode, started.stdout.read()))
                if visible_windows(env, "tesmira"):
                    fail("an error dialog opened before the main window: a text was not read")
                return visible_windows(env, "Tesmira")

            # Emulated, the program starts several times slower than natively.
            window = wait_for("the main window \"Tesmira\"", main_window, seconds=90)[0]
            # An error dialog raised while the window is made would be mapped by now.
            time.sleep(1)
            if visible_windows(env, "tesmira"):
                fail("an error dialog opened beside the main window: a text was not read")
            end_program(started, server.display, window)
            print("the packaged %s opened its window under %s in %s and ended when it was closed"
                  % (program, " ".join(emulator), texts))
        finally:
            if started is not None and started.poll() is None:
                started.kill()
                started.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""A private X server (Xvfb) for every test and tool that needs a real display.

    with XServer() as server:
        env = server.client_env(os.environ)

The server picks a free display number itself (-displayfd), so parallel runs and a developer's
own X never clash. A shell script runs a command on one:

    python3 tests/support/xserver.py [--reset] [--screen WxHxD] [--xvfb OPTION]... -- COMMAND...

which starts the server, runs COMMAND with DISPLAY naming it (and TESMIRA_XSERVER set, so that a
script that re-runs itself this way can tell), stops the server when COMMAND ends and exits
with COMMAND's status; 1 with a message when no server would start. window_tools.sh has what
such scripts need on the display.
"""
import argparse
import ctypes
import os
import select
import subprocess
import sys
import time


class XServerError(RuntimeError):
    pass


def answers(display):
    """True when a client can open the display."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    x11.XCloseDisplay(dpy)
    return True


class XServer:
    """Xvfb on a free display, up until stop() or the end of a with block. With reset, the server
    resets whenever its last client leaves, as xvfb-run starts it; without, it never does."""

    def __init__(self, screen="1024x768x24", extra=(), tries=3, reset=False):
        self.process, self.display = None, None
        for _ in range(tries):
            self._start(screen, list(extra) + ([] if reset else ["-noreset"]))
            # A display that refuses its first client is given up for a new one: X servers of
            # other runs starting and ending beside it have been seen to leave a reported
            # display number unreachable.
            if self.display and answers(self.display):
                return
            self.stop()
        raise XServerError("Xvfb did not start")

    def _start(self, screen, extra):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"]
            + list(extra),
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
                break
            data += chunk
        os.close(read_end)
        self.display = ":" + data.decode().strip() if data.endswith(b"\n") else None

    @property
    def pid(self):
        return self.process.pid

    def client_env(self, base, **more):
        """`base` with DISPLAY naming this server, and no setting that would send a Qt program
        elsewhere (QT_QPA_PLATFORM, WAYLAND_DISPLAY)."""
        env = dict(base, DISPLAY=self.display, **more)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def main(argv):
    parser = argparse.ArgumentParser(
        description="Runs a command on a private Xvfb display and stops the server after it.")
    parser.add_argument("--reset", action="store_true",
                        help="let the server reset whenever its last client leaves")
    parser.add_argument("--screen", default="1024x768x24")
    parser.add_argument("--xvfb", action="append", default=[], metavar="OPTION",
                        help="one more option for Xvfb, such as --xvfb=-dpi --xvfb=96")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args(argv)
    for tool in ("Xvfb",):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            print("%s is missing; bash scripts/deps.sh --test installs it" % tool, file=sys.stderr)
            return 1
    try:
        with XServer(args.screen, args.xvfb, reset=args.reset) as server:
            env = server.client_env(os.environ, TESMIRA_XSERVER=server.display)
            return subprocess.run(args.command, env=env).returncode
    except XServerError as error:
        print("xserver.py: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""A private X server (Xvfb) for the tests and tools that need a real display.

    with XServer() as server:
        env = server.client_env(os.environ)

The server picks a free display number itself (-displayfd), so parallel runs and a developer's
own X never clash. The shell scripts have the same in xserver.sh.
"""
import ctypes
import os
import select
import subprocess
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
    """Xvfb on a free display, up until stop() or the end of a with block."""

    def __init__(self, screen="1024x768x24", extra=(), tries=3):
        self.process, self.display = None, None
        for _ in range(tries):
            self._start(screen, extra)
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
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"] + list(extra),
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

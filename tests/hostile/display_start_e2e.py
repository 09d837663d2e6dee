#!/usr/bin/python3
"""The built tesmira starting against X servers that fail it: every failure to open the display
ends with the one line "tesmira: cannot open a display: ..." and status 1, never an abort.

refused: a fake X server that answers the first connection (the program's own check) and drops
  every later one (Qt's): the program must say so in its line, not abort in Qt.
resetting: an Xvfb that resets whenever its last client leaves, as xvfb-run starts it; each of a
  run of starts follows right after another client (xdpyinfo) has left, when the server may be
  resetting. Each start must open the window, or fail with the line; none may abort.

Usage: display_start_e2e.py refused|resetting TESMIRA TEXTS_DIR
"""
import os
import signal
import socket
import struct
import subprocess
import sys
import threading

from window_driver import SKIP, end_program, fail, run, visible_windows, wait_for
from xserver import XServer, XServerError

LINE = "tesmira: cannot open a display: "
STARTS = int(os.environ.get("TESMIRA_STARTS", "40"))


def setup_reply():
    """A connection setup that libxcb accepts: one 1024x768 TrueColor screen of depth 24."""
    vendor = b"fake"
    visual = struct.pack("<IBBHIII4x", 0x21, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF)
    depth = struct.pack("<BxH4x", 24, 1) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0, 1024, 768, 270, 203,
                         1, 1, 0x21, 0, 0, 24, 1) + depth
    pixmap_format = struct.pack("<BBB5x", 24, 32, 32)
    body = (struct.pack("<IIIIHHBBBBBBBB4x", 1, 0x200000, 0x1FFFFF, 0, len(vendor), 65535, 1, 1,
                        0, 0, 32, 32, 8, 255)
            + vendor + b"\0" * (-len(vendor) % 4) + pixmap_format + screen)
    return struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def free_display():
    for number in range(180, 400):
        if not any(os.path.exists(p % number) for p in ("/tmp/.X11-unix/X%d", "/tmp/.X%d-lock")):
            return number
    fail("no free display number")


class RefusingServer:
    """Listens as display :N; answers the first client's setup and holds it, drops the rest."""

    def __init__(self):
        self.number = free_display()
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        self.lock = "/tmp/.X%d-lock" % self.number
        with open(self.lock, "w") as f:
            f.write("%10d\n" % os.getpid())
        self.path = "/tmp/.X11-unix/X%d" % self.number
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.held = []
        self.connections = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            if self.connections > 1:
                conn.close()
                continue
            head = read_exactly(conn, 12)
            if head is None:
                conn.close()
                continue
            name_len, data_len = struct.unpack("<HH", head[6:10])
            read_exactly(conn, name_len + (-name_len % 4) + data_len + (-data_len % 4))
            conn.sendall(setup_reply())
            self.held.append(conn)

    def close(self):
        self.listener.close()
        for conn in self.held:
            conn.close()
        for path in (self.path, self.lock):
            if os.path.exists(path):
                os.unlink(path)


def check_failure(status, err, what):
    if status in (-signal.SIGABRT, 128 + signal.SIGABRT):
        fail("%s: the program aborted: %s" % (what, err))
    lines = err.strip().splitlines()
    if status != 1 or not lines or not lines[-1].startswith(LINE):
        fail("%s: wanted status 1 and a last line %r..., got status %d: %s"
             % (what, LINE, status, err))


def refused(tesmira, texts, base_env):
    server = RefusingServer()
    try:
        env = dict(base_env, DISPLAY=":%d" % server.number, QT_QPA_PLATFORM="xcb")
        result = subprocess.run([tesmira], cwd=texts, env=env, capture_output=True, text=True,
                                timeout=60)
        check_failure(result.returncode, result.stderr, "Qt's connection dropped")
        if server.connections < 2:
            fail("the program connected %d time(s); the test needs its check and Qt's"
                 % server.connections)
        print("dropped connection: " + result.stderr.strip().splitlines()[-1])
    finally:
        server.close()


def resetting(tesmira, texts, base_env):
    try:
        server = XServer(reset=True)
    except XServerError as error:
        fail(str(error))
    display = server.display
    env = dict(base_env, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    opened = failed = 0
    try:
        for start in range(STARTS):
            run(env, "xdpyinfo")  # a client that leaves: the server resets behind it
            program = subprocess.Popen([tesmira], cwd=texts, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
            windows = wait_for("start %d: the window or the program's end" % start,
                               lambda: program.poll() is not None or
                               visible_windows(env, "Tesmira"), seconds=30)
            if program.poll() is not None:
                check_failure(program.returncode, program.stdout.read(), "start %d" % start)
                failed += 1
                continue
            end_program(program, display, windows[0])
            opened += 1
    finally:
        server.stop()
    print("%d starts against a resetting Xvfb: %d opened the window, %d failed with the line"
          % (STARTS, opened, failed))


def main():
    case, tesmira, texts = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    for tool in ("Xvfb", "xdpyinfo", "xdotool"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            print("SKIP: %s is not installed" % tool)
            return SKIP
    base_env = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    base_env["LC_ALL"] = "C.UTF-8"
    {"refused": refused, "resetting": resetting}[case](tesmira, texts, base_env)
    return 0


if __name__ == "__main__":
    sys.exit(main())

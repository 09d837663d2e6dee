#!/usr/bin/python3
"""The built tesmira under Xvfb in hostile environments, each case a row of a table.

locales: under C, C.UTF-8, cs_CZ.UTF-8 and de_DE.UTF-8 the window starts, the texts show right
  (read back over AT-SPI), the decimal separator follows the locale both ways in, and the
  other separator is refused with the error box. Run inside dbus-run-session.
writes, writes-without-bus: from a read-only working directory, as an unprivileged user, with HOME,
  XDG_CONFIG_HOME and XDG_CACHE_HOME in an empty temporary directory, a session of clicks and
  an error box leaves every file tree as it was, every text file byte-identical, and strace
  records no open with a write flag nor any other change to a file, except what a system
  library does for a cache of its own, which is named in SYSTEM_CACHES and printed; and no
  process it started stays behind. "writes" runs it inside a session bus, as on a desktop;
  "writes-without-bus" with none, as from a bare X session, where libdbus starts the display's
  bus (AUTOLAUNCH, named and printed).

Usage: environment_e2e.py locales|writes|writes-without-bus TESMIRA TEXTS_DIR
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from window_driver import (SKIP, accessible_text, click, end_program, fail, private_display, run,
                           visible_windows, wait_for, window_corner)

# Places of the controls in the window (the form's layout table), as offsets from its corner.
OPERAND_X = (77 + 70, 8 + 10)
PLUS = (40 + 20, 137 + 20)

# Caches that system libraries below Qt may write on their own; Tesmira writes nothing. Each
# is (what writes it, a pattern of the paths under the temporary HOME).
SYSTEM_CACHES = [
    ("fontconfig's font cache, when the system cache is stale", r"^cache/fontconfig(/|$)"),
]

# What a system library does on its own in the run without a session bus, named rather than
# hidden: libdbus, asked by Qt for the session bus, starts one through dbus-launch, which writes
# its address under ~/.dbus and leaves the dbus-daemon running for the X display, where later
# programs find it. It is left alone on purpose: that bus is where a screen reader started in
# the same bare X session meets the program, so turning it off would cut the reader off.
# Anything else written or left still fails.
AUTOLAUNCH = ("libdbus's autolaunch of the X display's session bus (dbus-launch): "
              "~/.dbus/session-bus and its dbus-daemon", r"^\.dbus(/|$)",
              ("dbus-launch", "dbus-daemon"))

LOCALES = [
    # (locale, its decimal separator)
    ("C", "."),
    ("C.UTF-8", "."),
    ("cs_CZ.UTF-8", ","),
    ("de_DE.UTF-8", ","),
]


def installed(locale):
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    wanted = locale.lower().replace("utf-8", "utf8")
    return any(n.lower() == wanted for n in names)


def type_operand_x(env, corner, text):
    click(env, corner, OPERAND_X)
    run(env, "xdotool", "key", "ctrl+a")
    run(env, "xdotool", "type", "--delay", "20", text)


def answer_error_box(env):
    wait_for("the error box", lambda: visible_windows(env, "tesmira"))
    # On a loaded machine the box may take the focus only after it is mapped: Return again
    # while it is still there.
    deadline = time.monotonic() + 20
    while visible_windows(env, "tesmira") and time.monotonic() < deadline:
        time.sleep(0.3)
        run(env, "xdotool", "key", "Return")
        time.sleep(0.7)
    wait_for("the error box to close", lambda: not visible_windows(env, "tesmira"))


def shown(text):
    """A panel's text as the accessibility bus gives it: lines joined by LF."""
    return re.sub(r"\r\n|\r|\u2029", "\n", text or "").rstrip("\n")


def locales(tesmira, texts, base_env):
    intro = open(os.path.join(texts, "uvodTesmira.txt"), encoding="utf-8-sig").read()
    explanation = open(os.path.join(texts, "soucet.txt"), encoding="utf-8-sig").read()
    for locale, sep in LOCALES:
        if not installed(locale):
            fail("locale %s is not installed: scripts/deps.sh --test generates it" % locale)
        env = dict(base_env, LC_ALL=locale, LANG=locale)
        cwd = tempfile.mkdtemp(prefix="tesmira-locale-")
        shutil.copytree(texts, cwd, dirs_exist_ok=True)
        program = subprocess.Popen([tesmira], cwd=cwd, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        try:
            window = wait_for("the window under " + locale,
                              lambda: visible_windows(env, "Tesmira"))[0]
            corner = window_corner(env, window)
            got = wait_for("the introduction over AT-SPI under " + locale,
                           lambda: accessible_text("tesmira", "Úvod", program.pid), seconds=40,
                           step=0.25)
            if shown(got) != shown(intro):
                fail("under %s the introduction shows %r..., not the file's %r..."
                     % (locale, shown(got)[:80], shown(intro)[:80]))

            type_operand_x(env, corner, "1%s5" % sep)
            click(env, corner, PLUS)
            want = "2%s5" % sep
            wait_for("the result %s under %s" % (want, locale),
                     lambda: accessible_text("tesmira", "Výsledek", program.pid) == want, seconds=40,
                     step=0.25)
            got = accessible_text("tesmira", "Fragment programu", program.pid)
            if shown(got) != shown(explanation):
                fail("under %s the explanation of + is not soucet.txt's text" % locale)

            other = "," if sep == "." else "."
            type_operand_x(env, corner, "1%s5" % other)
            click(env, corner, PLUS)
            answer_error_box(env)
            if accessible_text("tesmira", "Výsledek", program.pid) != want:
                fail("under %s the refused operand changed the result" % locale)
            end_program(program, env["DISPLAY"], window)
            print("%s: window started, texts shown, %s accepted, %s refused"
                  % (locale, sep, other), flush=True)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            shutil.rmtree(cwd, ignore_errors=True)
    return 0


def tree(root):
    """Every entry under root: relative path -> (kind, mode, size, SHA-256 of a file)."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            digest = ""
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            entries[os.path.relpath(path, root)] = (st.st_mode, st.st_size, digest)
    return entries


WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
CHANGING_CALLS = re.compile(
    r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?(mkdir|mkdirat|unlink|unlinkat|rmdir|rename|renameat2?|link|"
    r"linkat|symlink|symlinkat|chmod|fchmodat|chown|lchown|fchownat|truncate|utimensat|mknod|"
    r"mknodat|creat)\(")
OPENS = re.compile(r"^(?:\[pid\s+\d+\]\s+|\d+\s+)?(open|openat|openat2)\((?:[^,]*, )?\"([^\"]*)\", ([^,)]*)")
EXEMPT = re.compile(r"^/(dev|proc|sys)/")


def processes_with(marker):
    """The processes whose environment holds the marker: what one run started, and left."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def writes(tesmira, texts, base_env, with_bus):
    """One session of the program as nobody; with_bus: inside a session bus, as on a desktop;
    without: the bus variable unset, as from a bare X session or ssh -X."""
    if os.geteuid() != 0:
        print("SKIP: needs root to run the program as nobody")
        return SKIP
    top = tempfile.mkdtemp(prefix="tesmira-writes-")
    try:
        return session_writes(tesmira, texts, base_env, with_bus, top)
    finally:
        shutil.rmtree(top, ignore_errors=True)


def session_writes(tesmira, texts, base_env, with_bus, top):
    os.chmod(top, 0o755)
    cwd = os.path.join(top, "work")
    home = os.path.join(top, "home")
    logs = os.path.join(top, "logs")  # outside the trees that are compared
    runtime = os.path.join(top, "runtime")
    shutil.copytree(texts, cwd)
    for d in (os.path.join(home, "config"), os.path.join(home, "cache"), logs, runtime):
        os.makedirs(d)
    for d in (home, os.path.join(home, "config"), os.path.join(home, "cache"), logs, runtime):
        os.chown(d, 65534, 65534)
    os.chmod(runtime, 0o700)
    # Read-only for the user who runs it: root owns the texts and their folder.
    for name in os.listdir(cwd):
        os.chmod(os.path.join(cwd, name), 0o444)
    os.chmod(cwd, 0o555)
    # The program itself where nobody can run it, whatever the build tree's place.
    program_copy = os.path.join(top, "tesmira")
    shutil.copy2(tesmira, program_copy)
    tesmira = program_copy
    before_work, before_home = tree(cwd), tree(home)

    log = os.path.join(logs, "trace")
    marker = "TESMIRA_HOSTILE_RUN=%d.%d" % (os.getpid(), time.monotonic_ns())
    env = dict(base_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
               LC_ALL="C.UTF-8")
    env[marker.split("=")[0]] = marker.split("=")[1]
    # A desktop as a learner has it: no accessibility switched on by force.
    env.pop("QT_ACCESSIBILITY", None)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    # Every thread of the program is traced; a helper program it starts is let go at its exec
    # (its effects still show in the trees).
    traced = ["strace", "-f", "--detach-on=execve", "-qq", "-o", log, "-e", "trace=%file",
              tesmira]
    command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    command += (["dbus-run-session", "--"] + traced) if with_bus else traced
    program = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    left_behind = []
    try:
        window = wait_for("the window", lambda: visible_windows(env, "Tesmira"), seconds=40)[0]
        corner = window_corner(env, window)
        time.sleep(1.0)  # a few marquee steps
        click(env, corner, PLUS)
        time.sleep(0.5)
        type_operand_x(env, corner, "abc")
        click(env, corner, PLUS)
        answer_error_box(env)
        time.sleep(0.5)
        end_program(program, env["DISPLAY"], window)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        time.sleep(0.5)
        left_behind = []
        for pid in processes_with(marker):  # started by this run, so ended by it
            try:
                with open("/proc/%d/comm" % pid) as f:
                    left_behind.append(f.read().strip())
                os.kill(pid, 15)
            except OSError:
                pass

    problems, cached = [], set()
    home_prefix = home + "/"
    for line in open(log, encoding="utf-8", errors="replace"):
        path = None
        m = OPENS.match(line)
        if m and WRITE_FLAGS.search(m.group(3)):
            path = m.group(2)
        elif CHANGING_CALLS.match(line):
            found = re.search(r"\"([^\"]*)\"", line)
            path = found.group(1) if found else "?"
        if path is None or EXEMPT.match(path):
            continue
        # A mkdir of a folder that exists changes nothing (Qt checks XDG_RUNTIME_DIR so). A
        # write refused by the read-only folder is an attempt all the same, and counts.
        if line.lstrip("0123456789[]pid ").startswith("mkdir") and "= -1 EEXIST" in line:
            continue
        relative = path[len(home_prefix):] if path.startswith(home_prefix) else None
        owner = next((who for who, pattern in SYSTEM_CACHES
                      if relative is not None and re.search(pattern, relative)), None)
        if owner:
            cached.add(owner)
        else:
            problems.append(line.strip())
    after_home = tree(home)
    extra = sorted(p for p in after_home if p not in before_home and not any(
        re.search(pattern, p) for _, pattern in SYSTEM_CACHES))
    autolaunched = False
    if not with_bus:
        autolaunched = any(re.search(AUTOLAUNCH[1], p) for p in extra) or any(
            name in AUTOLAUNCH[2] for name in left_behind)
        extra = [p for p in extra if not re.search(AUTOLAUNCH[1], p)]
        left_behind = [name for name in left_behind if name not in AUTOLAUNCH[2]]
    if problems:
        fail("file writes or changes seen by strace:\n  " + "\n  ".join(problems[:20]))
    if tree(cwd) != before_work:
        fail("the working directory changed")
    if extra or any(after_home.get(p) != v for p, v in before_home.items()):
        fail("HOME changed: %s" % (extra or "an existing entry"))
    if left_behind:
        fail("the program left processes running after it ended: %s" % ", ".join(left_behind))
    if autolaunched:
        cached.add(AUTOLAUNCH[0])
    print("nothing written: working directory and HOME unchanged, every text byte-identical" +
          ("; written by system libraries: " + "; ".join(sorted(cached)) if cached else
           "; no system library wrote a cache either"), flush=True)
    return 0


def main():
    case, tesmira, texts = sys.argv[1:4]
    if not os.path.exists(os.path.join(texts, "uvodTesmira.txt")):
        print("SKIP: %s holds no uvodTesmira.txt" % texts)
        return SKIP
    with private_display("tesmira-env-", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                         QT_ACCESSIBILITY="1") as (_, env):
        if case == "locales":
            if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
                fail("run me inside dbus-run-session")
            return locales(tesmira, texts, env)
        return writes(tesmira, texts, env, with_bus=(case == "writes"))

if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The page's table of cases (cases.json) in Chromium or WebKit, against the native driver.

    engines_test.py chromium|webkit SITE CALC [CASE NAME...]

SITE is the built site folder, CALC a native tesmira-calc on the same unit as the page. Every
case runs in one browser session; each failure names its case and its step. Firefox runs the
same table through engines_firefox.mjs.

WebKit is MiniBrowser driven by WebKitWebDriver, on an X server of this script's own (Xvfb on
a display it picks itself). Its quirks, met and worked around:
- Selenium 4.8's WebKitGTK driver takes the driver's path, not a Service.
- MiniBrowser takes the browser's language from the process's locale, not from a preference;
  C.UTF-8 is installed everywhere and reads as en-US.
- The driver's computed role and name of an element not rendered is an error, not "none".
"""
import json
import os
import re
import subprocess
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import page_test
from page_test import Page, Server

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TIMEOUT = 20  # seconds a condition may take on a loaded two-core machine


def driver_output(calc, args, locale="C"):
    p = subprocess.run([calc, *args], capture_output=True, env=dict(os.environ, LC_ALL=locale))
    return p.returncode, p.stdout.decode().rstrip("\n"), p.stderr.decode().rstrip("\n")


def file_text(path):
    return open(os.path.join(ROOT, path), encoding="utf-8-sig").read().replace("\r\n", "\n")


class Xvfb:
    """An X server on a display number it chooses itself, so that it never takes another's."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def webkit():
    from selenium.webdriver.webkitgtk.options import Options
    x = Xvfb()
    os.environ["DISPLAY"] = x.display
    os.environ["LANG"] = os.environ["LC_ALL"] = "C.UTF-8"  # WebKit calls it en-US
    o = Options()
    o.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
    o.add_argument("--automation")
    try:
        d = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=o)
        d.set_window_size(1000, 800)
    except Exception:
        x.stop()
        raise
    return d, x.stop


def chromium():
    d = page_test.browser()
    return d, lambda: None


ENGINES = {"chromium": chromium, "webkit": webkit}


class StepFailed(Exception):
    pass


class EnginePage(Page):
    """page_test's Page, but an element whose role the driver cannot compute is passed over:
    WebKitWebDriver answers an error, not "none", for an element that is not rendered (a hidden
    menu's entries, the file input), and such an element is no control that a user finds."""

    def find(self, role, name, within=""):
        key = (role, name, within)
        if key not in self.found:
            for e in self.d.find_elements(By.CSS_SELECTOR, ", ".join(
                    f"{within} {c}" for c in self.CANDIDATES[role].split(", "))):
                try:
                    if e.aria_role != role:
                        continue
                    self.found.setdefault((role, e.accessible_name, within), e)
                except WebDriverException:
                    continue
        if key not in self.found:
            raise AssertionError(f"no {role} named {name!r}")
        return self.found[key]


class Run:
    """One case's steps on a page just opened."""

    def __init__(self, driver, url, calc):
        self.d, self.calc = driver, calc
        self.p = EnginePage(driver, url)

    def wait(self, what, get, want):
        """Waits until get() equals want; says what was last seen otherwise."""
        seen = [None]

        def holds(_):
            seen[0] = get()
            return want(seen[0]) if callable(want) else seen[0] == want
        try:
            WebDriverWait(self.d, TIMEOUT, poll_frequency=0.05).until(holds)
        except Exception:
            raise StepFailed(f"{what}: last seen {seen[0]!r}") from None

    def value(self, field):
        return self.p.value(field)

    def dialog_text(self):
        return self.p.dialog_text()

    # ---- the steps, one method each, named by their key ----
    def type(self, a):
        self.p.type(*a)

    def press(self, caption):
        self.p.button(caption).click()

    def tool(self, name):
        self.p.tool(name).click()

    def key(self, a):
        name, field = (a, None) if isinstance(a, str) else a
        # The DOM's key names, as puppeteer takes them: "ArrowDown" is Selenium's ARROW_DOWN.
        k = Keys.SPACE if name == " " else getattr(Keys, re.sub(r"(?<=[a-z])(?=[A-Z])", "_", name).upper())
        if field is None:
            ActionChains(self.d).send_keys(k).perform()
        else:
            self.p.field(field).send_keys(k)

    def expect_value(self, a):
        self.wait(f"{a[0]} is {a[1]!r}", lambda: self.value(a[0]), a[1])

    def expect_file(self, a):
        self.wait(f"{a[0]} is {a[1]}", lambda: self.value(a[0]), file_text(a[1]))

    def expect_calc(self, a):
        field, args, locale = a
        _, out, _ = driver_output(self.calc, args, locale)
        self.wait(f"{field} is the driver's {' '.join(args)}", lambda: self.value(field), out)

    def expect_contains(self, a):
        self.wait(f"{a[0]} contains {a[1]!r}", lambda: self.value(a[0]), lambda v: a[1] in v)

    def expect_lacks(self, a):
        if a[1] in self.value(a[0]):
            raise StepFailed(f"{a[0]} contains {a[1]!r}")

    def expect_attribute(self, a):
        self.wait(f"{a[0]}'s {a[1]} is {a[2]!r}", lambda: self.p.field(a[0]).get_attribute(a[1]), a[2])

    def expect_title(self, t):
        self.wait(f"title is {t!r}", lambda: self.d.title, t)

    def expect_lang(self, lang):
        self.wait(f"language is {lang}", lambda: self.d.execute_script(
            "return document.documentElement.lang"), lang)

    def expect_query(self, q):
        self.wait(f"the address's query is {q!r}", lambda: self.d.execute_script(
            "return location.search"), q)

    def expect_said(self, text):
        self.wait(f"the page says {text!r}", lambda: self.d.execute_script(
            "return document.body.innerText"), lambda v: text in v)

    def expect_dialog(self, text):
        self.wait(f"the dialog says {text!r}", self.dialog_text, text)

    def close_dialog(self, _):
        self.p.close_dialog()

    def expect_focus(self, caption):
        b = self.p.button(caption)
        self.wait(f"the focus is on {caption!r}", lambda: self.d.switch_to.active_element == b, True)

    def rows(self, a):
        captions = page_test.CAPTIONS
        for x, y in a["pairs"]:
            for row in sorted(captions):
                if row in a.get("skip", []):
                    continue
                where = f"row {row} with x={x!r} y={y!r}"
                self.p.type("Operand x", x)
                self.p.type("Operand y", y)
                self.press(captions[row])
                rc, out, err = driver_output(self.calc, ["--separator", ".", str(row), x, y])
                if rc == 0:
                    self.wait(where, lambda: (self.value("Výsledek"), self.dialog_text()), (out, None))
                else:
                    self.wait(where, self.dialog_text, err)
                    self.p.close_dialog()
                    self.expect_focus(captions[row])


STEPS = ("type", "press", "tool", "key", "expect_value", "expect_file", "expect_calc",
         "expect_contains", "expect_lacks", "expect_attribute", "expect_title", "expect_lang",
         "expect_query", "expect_said", "expect_dialog", "close_dialog", "expect_focus", "rows")


def run_case(driver, base, calc, case):
    """The case's failure, naming its step, or None."""
    try:
        r = Run(driver, base + "index.html" + case.get("query", ""), calc)
    except Exception as e:
        return f"opening {case.get('query', '')!r}: {type(e).__name__}: {e}"
    for n, step in enumerate(case["steps"], 1):
        if len(step) != 1:
            return f"step {n} {json.dumps(step, ensure_ascii=False)}: a step is an object of one key"
        (kind, arg), = step.items()
        if kind not in STEPS:
            return f"step {n} {json.dumps(step, ensure_ascii=False)}: no such step"
        try:
            getattr(r, kind)(arg)
        except StepFailed as e:
            return f"step {n} {json.dumps(step, ensure_ascii=False)}: {e}"
        except Exception as e:
            return f"step {n} {json.dumps(step, ensure_ascii=False)}: {type(e).__name__}: {e}"
    return None


def main(argv):
    engine, site, calc, chosen = argv[1], argv[2], argv[3], argv[4:]
    cases = json.load(open(os.path.join(HERE, "cases.json"), encoding="utf-8"))["cases"]
    unknown = set(chosen) - {c["name"] for c in cases}
    if unknown:
        print(f"no such case: {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    if chosen:
        cases = [c for c in cases if c["name"] in chosen]
    server = Server(site)
    started = time.monotonic()
    driver, stop = ENGINES[engine]()
    failures = 0
    try:
        print(f"{engine}: started in {time.monotonic() - started:.1f} s", flush=True)
        for case in cases:
            t = time.monotonic()
            failure = run_case(driver, server.url, calc, case)
            took = time.monotonic() - t
            if failure:
                failures += 1
                print(f"FAIL {engine}: case {case['name']!r}, {failure} ({took:.1f} s)", flush=True)
            else:
                print(f"ok   {engine}: case {case['name']!r} ({took:.1f} s)", flush=True)
    finally:
        driver.quit()
        stop()
        server.stop()
    print(f"{engine}: {len(cases) - failures} of {len(cases)} cases passed in "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

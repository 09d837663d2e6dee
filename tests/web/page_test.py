#!/usr/bin/env python3
"""The web page in headless Chromium, against the native driver's answers.

    page_test.py SITE CALC AXE

SITE is the built site folder, CALC a native tesmira-calc on the same unit, AXE axe-core's
axe.min.js (injected into the page by the test, never part of the site).
"""
import functools
import http.server
import decimal
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import ElementClickInterceptedException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SITE, CALC, AXE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def calc(*args, locale="C", sep="."):
    env = dict(os.environ, LC_ALL=locale)
    p = subprocess.run([CALC, "--separator", sep, *args], capture_output=True, env=env)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def batch(lines):
    p = subprocess.run([CALC, "--batch"], input="".join(json.dumps(l) + "\n" for l in lines).encode(),
                       capture_output=True, env=dict(os.environ, LC_ALL="C"))
    return [json.loads(l) for l in p.stdout.decode().splitlines()]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requests_seen = []
    wasm_delay = 0  # seconds the module waits before it is served, to catch a page mid-start
    headers_added = {}  # sent with every answer, such as a Content-Security-Policy
    script_type = None  # a Content-Type for the scripts in place of the right one
    unsized = False  # texts sent without a Content-Length, as a compressing server sends them

    def log_message(self, *args):
        pass

    def end_headers(self):
        for name, value in QuietHandler.headers_added.items():
            self.send_header(name, value)
        super().end_headers()

    def guess_type(self, path):
        if QuietHandler.script_type and str(path).endswith(".js"):
            return QuietHandler.script_type
        return super().guess_type(path)

    def do_GET(self):
        QuietHandler.requests_seen.append(self.path)
        if self.path.split("?")[0].endswith(".wasm") and QuietHandler.wasm_delay:
            time.sleep(QuietHandler.wasm_delay)
        if QuietHandler.unsized and "/texts/" in self.path:
            path = self.translate_path(self.path)
            if os.path.isfile(path):
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                with open(path, "rb") as f:
                    shutil.copyfileobj(f, self.wfile)
                self.close_connection = True  # its end is the connection's end
                return
        super().do_GET()


class Server:
    """The site served on 127.0.0.1 from a folder."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_port}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def browser(lang="en-US"):
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    args = ["--headless=new", "--disable-gpu", "--window-size=1000,800",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--no-default-browser-check", f"--lang={lang}",
            f"--user-data-dir={tempfile.mkdtemp(prefix='tesmira-chromium-')}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    for a in args:
        o.add_argument(a)
    o.add_experimental_option("prefs", {"intl.accept_languages": lang})
    o.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)


def layout_rows():
    """The layout table's rows, read from its header: name, left, top, width, height."""
    text = open(os.path.join(ROOT, "layout", "form1_layout.h"), encoding="utf-8").read()
    rows = re.findall(r'\{"(\w+)",\s*Kind::(\w+),\s*\d+,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),', text)
    return [(n, int(l), int(t), int(w), int(h)) for n, k, l, t, w, h in rows if k != "Timer"]


def captions():
    """The buttons' captions by row, read from the operations' table."""
    text = open(os.path.join(ROOT, "core", "operations.cpp"), encoding="utf-8").read()
    return {int(r): c for r, c in re.findall(r'\{(\d+), u"([^"]*)", (?:Compute|RandomDraw),', text)}


CAPTIONS = captions()
# The window's fields and panels, named as the window names them for a screen reader, in
# either language of the page.
X, Y, RESULT, PANEL, INTRO = "Operand x", "Operand y", "Výsledek", "Fragment programu", "Úvod"


def decoded(path):
    return open(path, encoding="utf-8-sig").read().replace("\r\n", "\n")


class Page:
    """The page as a user and a screen reader find its controls: by role and accessible name."""

    # Where the controls of each role are looked for; the role itself is the browser's own.
    CANDIDATES = {"button": "button", "textbox": "input[type=text], textarea",
                  "menuitem": "[role=menuitem]"}

    def __init__(self, driver, url, ready=True):
        self.d = driver
        self.found = {}
        if url is not None:  # None: the page already loading
            self.d.get(url)
        if ready:
            self.wait(lambda d: d.execute_script("return document.body.dataset.ready") == "1")

    def wait(self, cond, timeout=20):
        return WebDriverWait(self.d, timeout).until(cond)

    def el(self, id_):
        """An element by its id, where the id itself is what is tested or no user names it."""
        return self.d.find_element(By.ID, id_)

    def find(self, role, name, within=""):
        """The control of that role and accessible name (within a CSS scope), as the browser's
        accessibility tree names it; a control not named yet (a closed menu's) is looked for
        again."""
        key = (role, name, within)
        if key not in self.found:
            for e in self.d.find_elements(By.CSS_SELECTOR, ", ".join(
                    f"{within} {c}" for c in self.CANDIDATES[role].split(", "))):
                if e.aria_role == role:
                    self.found.setdefault((role, e.accessible_name, within), e)
        if key not in self.found:
            raise AssertionError(f"no {role} named {name!r}")
        return self.found[key]

    def field(self, name):
        return self.find("textbox", name)

    def button(self, name):
        return self.find("button", name)

    def tool(self, name):
        """A button of the page's own toolbar."""
        return self.find("button", name, "[role=toolbar]")

    def value(self, name):
        return self.d.execute_script("return arguments[0].value", self.field(name))

    def type(self, name, text):
        self.d.execute_script("arguments[0].value = arguments[1];"
                              "arguments[0].dispatchEvent(new Event('input'))", self.field(name), text)

    def press(self, row):
        self.button(CAPTIONS[row]).click()
        time.sleep(0.02)

    def folder_input(self):
        """The file input behind the button that chooses a folder, which a test fills."""
        return self.d.find_element(By.CSS_SELECTOR, "[role=toolbar] input[type=file]")

    def dialog(self):
        """The open dialog, or None."""
        shown = self.d.find_elements(By.CSS_SELECTOR, "[role=dialog][open], dialog[open]")
        return shown[0] if shown else None

    def dialog_text(self):
        d = self.dialog()
        if d is None:
            return None
        return self.d.find_element(By.ID, d.get_attribute("aria-describedby")).text

    def close_dialog(self):
        self.button("OK").send_keys(Keys.ENTER)
        self.wait(lambda d: self.dialog() is None)

    def axe(self):
        self.d.execute_script(open(AXE, encoding="utf-8").read())
        result = self.d.execute_async_script(
            "axe.run(document).then(r => arguments[0](r.violations.map(v => [v.id, v.impact])))")
        return [v for v in result if v[1] in ("serious", "critical")]


class SiteCase(unittest.TestCase):
    """Tests on a copy of the site, which they may change, served on 127.0.0.1, in one browser."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tesmira-site-")
        cls.site = os.path.join(cls.folder, "site")
        shutil.copytree(SITE, cls.site)
        cls.server = Server(cls.site)
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)


class WebPage(SiteCase):

    def page(self, query=""):
        return Page(self.driver, self.server.url + "index.html" + query)

    def test_start_state_and_layout(self):
        p = self.page()
        self.assertEqual(self.driver.title, "Tesmira")
        self.assertEqual(p.value(X), "1")
        self.assertEqual(p.value(Y), "1")
        self.assertEqual(p.value(RESULT), "")
        self.assertEqual(p.value(PANEL), "Zde se zobrazí příslušný fragment programu")
        self.assertEqual(p.value(INTRO), decoded(os.path.join(ROOT, "texts/en/uvodTesmira.txt")))
        origin = p.el("window").rect
        self.assertEqual((origin["width"], origin["height"]), (792, 566))
        for name, left, top, width, height in layout_rows():
            r = p.el(name).rect
            got = (r["x"] - origin["x"], r["y"] - origin["y"], r["width"], r["height"])
            for g, want in zip(got, (left, top, width, height)):
                self.assertLessEqual(abs(g - want), 1, f"{name}: {got}")
        # Accessible names as the desktop's: the labels name their fields, the panels say what
        # they are, the buttons are named by their captions; each is the table's control.
        for role, name, id_ in (("textbox", X, "Edit1"), ("textbox", Y, "Edit2"),
                                ("textbox", RESULT, "Edit3"), ("textbox", PANEL, "Memo1"),
                                ("textbox", INTRO, "Memo2"), ("button", "+", "Button1"),
                                ("button", "Random ---------> x", "Button19")):
            self.assertEqual(p.find(role, name).get_attribute("id"), id_)
        # The tab order is the table's.
        order = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#window input,#window textarea,"
            "#window button')).map(e => e.id)")
        self.assertEqual(order[:4], ["Edit1", "Edit2", "Memo1", "Button1"])
        self.assertEqual(order[-2:], ["Edit3", "Memo2"])

    def test_scales_down_to_a_smaller_viewport(self):
        # A tablet's viewport: the window shrinks as a whole, keeping its proportions, and the
        # page does not scroll; a larger one leaves it at its size.
        self.driver.set_window_size(640, 480)
        try:
            self.page()
            # The boxes as drawn, the scaling included (WebDriver's rects leave it out).
            w, stage, view = self.driver.execute_script(
                "const box = id => document.getElementById(id).getBoundingClientRect();"
                "const e = document.documentElement;"
                "return [box('window'), box('stage'),"
                " [innerWidth, innerHeight, e.scrollWidth, e.scrollHeight]]")
            self.assertLess(w["width"], 792)
            self.assertAlmostEqual(w["width"] / w["height"], 792 / 566, places=2)
            self.assertLessEqual(stage["right"], view[0] + 0.5)
            self.assertLessEqual(stage["bottom"], view[1] + 0.5)
            self.assertLessEqual(view[2], view[0])
            self.assertLessEqual(view[3], view[1])
        finally:
            self.driver.set_window_size(1000, 800)
        w = self.page().el("window").rect
        self.assertEqual((w["width"], w["height"]), (792, 566))

    def test_rows_equal_the_driver(self):
        p = self.page()
        pairs = [("1", "3"), ("0.1", "0.2"), ("-2.5", "1E300"), ("1e308", "1e-10"), ("0", "0"),
                 ("abc", "1"), ("1", ""), ("  7  ", "2"), ("1,5", "2")]
        for x, y in pairs:
            for row in range(1, 20):
                if row == 17:
                    continue
                p.type(X, x)
                p.type(Y, y)
                p.press(row)
                rc, out, err = calc(str(row), x, y)
                with self.subTest(row=row, x=x, y=y):
                    if rc == 0:
                        p.wait(lambda d: p.value(RESULT) == out.rstrip("\n"))
                        self.assertIsNone(p.dialog_text())
                    else:
                        p.wait(lambda d: p.dialog_text() is not None)
                        self.assertEqual(p.dialog_text(), err.rstrip("\n"))
                        p.close_dialog()
                        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"),
                                         f"Button{row}")

    def test_presses_during_the_start(self):
        # Presses made before the core has started wait for it, in order, and none is lost. An
        # origin of its own, as a first visit: on the class's origin the worker of an earlier
        # test would serve the module from its cache, past the server's delay.
        server = Server(self.site)
        self.addCleanup(server.stop)
        QuietHandler.wasm_delay = 2
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        try:
            self.driver.get(server.url + "index.html?lang=en")
            self.assertIsNone(self.driver.execute_script("return document.body.dataset.ready"))
            # The captions of the page's own controls are there before the core.
            early = Page(self.driver, None, ready=False)
            self.assertTrue(early.tool("Calculation steps").is_displayed())
            early.button("/").click()
            # Each press computes with the fields as they were at its click.
            early.type(X, "2")
            early.type(Y, "3")
            early.button("+").click()
            early.type(X, "abc")
            self.assertEqual(early.value(RESULT), "")
        finally:
            QuietHandler.wasm_delay = 0
            self.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
        p = Page(self.driver, None)
        p.wait(lambda d: p.value(RESULT) == "5")
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        self.assertIsNone(p.dialog_text())

    def test_steps_and_exact_value(self):
        # Each page in its own separator, whatever the browser's language (en-US here).
        for lang, locale, sep in (("en", "C", "."), ("cs", "cs_CZ.UTF-8", ",")):
            p = self.page("?lang=" + lang)
            for row, x, y in ((1, "0.1", "0.2"), (6, "2", "1"), (8, "3", "1"), (9, "1e22", "1"),
                              (10, "0.5", "1"), (11, "1", "1"), (13, "1", "1"), (14, "2", "1"),
                              (16, "-2.5", "1")):
                x, y = x.replace(".", sep), y.replace(".", sep)
                p.type(X, x)
                p.type(Y, y)
                p.press(row)
                if p.dialog_text() is not None:
                    p.close_dialog()
                p.field(PANEL).send_keys(Keys.F2)
                _, out, _ = calc("--trace", str(row), x, y, locale=locale, sep=sep)
                want = out.rstrip("\n")
                with self.subTest(lang=lang, row=row):
                    p.wait(lambda d: p.value(PANEL) == want)
        p = self.page()
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        want = "Shown 0.3; stored 0.3000000000000000444089209850062616169452667236328125 (3FD3333333333334)"
        p.wait(lambda d: p.field(RESULT).get_attribute("title") == want)
        # F2 again puts the explanation back.
        p.field(RESULT).send_keys(Keys.F2)
        p.wait(lambda d: p.value(PANEL).startswith("Fragment") is False and "fld" in p.value(PANEL))
        p.field(RESULT).send_keys(Keys.F2)
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        # F3 shows the anatomy, F2 then the steps, F3 twice the explanation again.
        p.field(RESULT).send_keys(Keys.F3)
        p.wait(lambda d: "3FD3333333333334" in p.value(PANEL) and "fld" not in p.value(PANEL))
        p.field(RESULT).send_keys(Keys.F2)
        p.wait(lambda d: "fld" in p.value(PANEL))
        p.field(RESULT).send_keys(Keys.F3)
        p.field(RESULT).send_keys(Keys.F3)
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        # The result is announced.
        status = self.driver.find_element(By.CSS_SELECTOR, "[role=status]")
        self.assertEqual(status.get_attribute("textContent"), "0.3")

    def test_result_to_x(self):
        def stored(bits):
            return struct.unpack(">d", bytes.fromhex(bits))[0]

        def tip_bits(name):
            return re.search(r"\(([0-9A-F]{16})\)$", p.field(name).get_attribute("title")).group(1)

        # Nothing to carry before a press: the control and F4 leave x as it is.
        p = self.page("?lang=en")
        self.assertFalse(p.tool("Result to x").is_enabled())
        f4 = ("var e = new KeyboardEvent('keydown', {key: 'F4', bubbles: true, cancelable: true});"
              "arguments[0].dispatchEvent(e); return e.defaultPrevented")
        self.assertTrue(self.driver.execute_script(f4, p.field(X)))  # the browser's F4 is not run
        # By F4: x gets the shortest text of the stored double, not the 15 digits shown, and a
        # press goes on from exactly that double; the address keeps the last press.
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")
        self.assertEqual(p.value(X), "0.1")
        self.assertTrue(p.tool("Result to x").is_enabled())
        p.field(RESULT).send_keys(Keys.F4)
        p.wait(lambda d: p.value(X) == "0.30000000000000004")
        self.assertEqual(self.driver.execute_script("return location.search"),
                         "?lang=en&row=1&x=0.1&y=0.2")
        p.type(Y, "0.3")
        p.press(2)
        want = calc("2", "0.30000000000000004", "0.3")[1].rstrip("\n")
        self.assertNotEqual(want, calc("2", "0.3", "0.3")[1].rstrip("\n"))
        p.wait(lambda d: p.value(RESULT) == want)
        # By the menu of the panel: the new result, 2^-54, with its exponent.
        ActionChains(self.driver).context_click(p.field(PANEL)).perform()
        p.find("menuitem", "Result to x").click()
        p.wait(lambda d: p.value(X) == "5.551115123125783E-17")
        self.assertEqual(stored(tip_bits(RESULT)), 2.0 ** -54)
        # A failed press leaves nothing to carry, in the menu and the row, and F4 does nothing.
        p.type(Y, "0")
        p.press(4)
        p.wait(lambda d: p.dialog_text() is not None)
        p.close_dialog()
        self.assertFalse(p.tool("Result to x").is_enabled())
        ActionChains(self.driver).context_click(p.field(RESULT)).perform()
        self.assertFalse(p.find("menuitem", "Result to x").is_enabled())
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        p.field(RESULT).send_keys(Keys.F4)
        p.press(1)  # the queue is in order: F4 has been answered before this press
        p.wait(lambda d: p.value(RESULT) == calc("1", "5.551115123125783E-17", "0")[1].rstrip("\n"))
        self.assertEqual(p.value(X), "5.551115123125783E-17")
        # The Czech page writes its comma, and after a switch to English the point.
        p = self.page("?lang=cs")
        p.type(X, "0,1")
        p.type(Y, "0,2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0,3")
        p.tool("Výsledek do x").click()
        p.wait(lambda d: p.value(X) == "0,30000000000000004")
        p.tool("English").click()
        p.wait(lambda d: p.value(X) == "0.30000000000000004")
        p.type(X, "1")
        p.tool("Result to x").click()
        p.wait(lambda d: p.value(X) == "0.30000000000000004")
        # After a draw, the drawn x itself, exactly: its tooltip goes, as when x is typed.
        p = self.page("?lang=en&row=17&seed=5")
        p.wait(lambda d: p.value(X) == batch([{"seed": 5}, {"run": 17}])[-1]["text"])
        bits = tip_bits(X)
        p.field(X).send_keys(Keys.F4)
        p.wait(lambda d: not p.field(X).get_attribute("title"))
        self.assertEqual(p.value(X), repr(stored(bits)))

    def test_bit_editor(self):
        def cell(name):
            p.found.clear()  # a new format makes new cells
            return p.find("button", name, "#sidepanel")

        def click(el):
            # The panel scrolls inside a scaled page, where the driver's own hit test misses a
            # control below the first screen of the panel: a real click where it is in view.
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", el)
            try:
                el.click()
            except ElementClickInterceptedException:
                self.driver.execute_script("arguments[0].click()", el)

        def hex_shown():
            return p.el("bits-hex").text

        def focused():
            return self.driver.execute_script("return document.activeElement.getAttribute('aria-label')")

        def exact(h):
            return str(decimal.Decimal(struct.unpack(">d", bytes.fromhex(h))[0]))

        # A laptop's screen, where the panel is beside the window.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 1366, "height": 768, "deviceScaleFactor": 1, "mobile": False})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        p = self.page("?lang=en")
        self.assertFalse(p.tool("Bits").is_enabled())
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")
        self.assertFalse(p.tool("Bits").is_enabled())  # opened from the anatomy only
        p.field(PANEL).send_keys(Keys.F3)
        p.wait(lambda d: p.tool("Bits").is_enabled())
        p.tool("Bits").click()
        # The last result's double, its first bit focused; the panel says what it is.
        p.wait(lambda d: p.el("sidepanel").is_displayed() and hex_shown() == "3FD3333333333334")
        self.assertEqual(focused(), "bit 63, sign, 0")
        self.assertIn(exact("3FD3333333333334") + " (normal", p.el("bits-value").text)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#bits-cells button")), 64)
        # Space and a click flip a bit, and the focus stays on it.
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        p.wait(lambda d: hex_shown() == "BFD3333333333334")
        self.assertEqual(focused(), "bit 63, sign, 1")
        self.assertIn("-" + exact("3FD3333333333334"), p.el("bits-value").text)
        click(cell("bit 63, sign, 1"))
        p.wait(lambda d: hex_shown() == "3FD3333333333334")
        # The arrows move the one focusable cell.
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT).perform()
        self.assertEqual(focused(), "bit 61, exponent, 1")
        ActionChains(self.driver).send_keys(Keys.END).perform()
        self.assertEqual(focused(), "bit 0, significand, 0")
        self.assertEqual(self.driver.execute_script(
            "return [...document.querySelectorAll('#bits-cells button')].filter(b => b.tabIndex === 0)"
            ".map(b => b.getAttribute('aria-label'))"), ["bit 0, significand, 0"])
        # Page Up and Down step to the neighbours, which the panel shows beforehand.
        self.assertEqual(p.el("bits-up-value").text, exact("3FD3333333333335"))
        ActionChains(self.driver).send_keys(Keys.PAGE_UP).perform()
        p.wait(lambda d: hex_shown() == "3FD3333333333335")
        ActionChains(self.driver).send_keys(Keys.PAGE_DOWN, Keys.PAGE_DOWN).perform()
        p.wait(lambda d: hex_shown() == "3FD3333333333333")
        click(p.button("Next up"))
        p.wait(lambda d: hex_shown() == "3FD3333333333334")
        click(p.button("Next down"))
        p.wait(lambda d: hex_shown() == "3FD3333333333333")
        # "Use as x" writes the carry text, and a press goes on from it.
        click(p.button("Use as x"))
        p.wait(lambda d: p.value(X) == "0.3")
        # The 80-bit value of the same double is one; a bit more is none: x gets the nearest.
        Select(p.el("BitsFormat")).select_by_value("80-bit")
        p.wait(lambda d: hex_shown() == "3FFD9999999999999800")
        self.assertEqual(p.el("bits-said").text, "")
        click(cell("bit 0, significand, 0"))
        p.wait(lambda d: hex_shown() == "3FFD9999999999999801")
        self.assertIn("nearest double, 0.3", p.el("bits-said").text)
        self.assertTrue(p.button("Use as x").is_enabled())
        # The largest half, and past it the infinity, then a NaN: said, and no x.
        Select(p.el("BitsFormat")).select_by_value("binary16")
        p.wait(lambda d: hex_shown() == "34CD")
        p.type(X, "65504")
        p.type(Y, "0")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "65504")
        p.field(PANEL).send_keys(Keys.F3)
        p.wait(lambda d: p.tool("Bits").is_enabled())
        p.tool("Bits").click()
        p.wait(lambda d: hex_shown() == "40EFFC0000000000")
        Select(p.el("BitsFormat")).select_by_value("binary16")
        p.wait(lambda d: hex_shown() == "7BFF")
        self.assertEqual(p.el("bits-up-value").text, "+infinity")
        click(p.button("Next up"))
        p.wait(lambda d: hex_shown() == "7C00")
        self.assertIn("+infinity (infinity)", p.el("bits-value").text)
        self.assertFalse(p.button("Next up").is_enabled())
        self.assertFalse(p.button("Use as x").is_enabled())
        self.assertEqual(p.el("bits-said").text, "A NaN or an infinity cannot be used as x.")
        click(cell("bit 0, significand, 0"))
        p.wait(lambda d: hex_shown() == "7C01")
        self.assertIn("not a number (NaN)", p.el("bits-value").text)
        self.assertFalse(p.button("Use as x").is_enabled())
        self.assertEqual(p.value(X), "65504")
        self.assertEqual(p.axe(), [])
        # Esc closes the editor and gives the focus back.
        click(cell("bit 0, significand, 1"))
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        p.wait(lambda d: not p.el("sidepanel").is_displayed())
        self.assertEqual(self.driver.execute_script("return document.activeElement.id"), "ShowBits")
        # In Czech, by the menu: its words, and the comma.
        p = self.page("?lang=cs&row=1&x=0,1&y=0,2&view=anatomy")
        p.wait(lambda d: p.tool("Bity").is_enabled())
        ActionChains(self.driver).context_click(p.field(PANEL)).perform()
        p.find("menuitem", "Bity").click()
        p.wait(lambda d: p.el("sidepanel").is_displayed() and hex_shown() == "3FD3333333333334")
        self.assertEqual(focused(), "bit 63, znaménko, 0")
        self.assertIn(exact("3FD3333333333334").replace(".", ","), p.el("bits-value").text)
        click(p.button("Zavřít"))
        p.wait(lambda d: not p.el("sidepanel").is_displayed())

    def words(self, p, key):
        """One of the page's own words in the page's language, as its generator wrote it."""
        return p.d.execute_script(
            "return JSON.parse(document.getElementById('pagebar').dataset.words)"
            "[document.documentElement.lang][arguments[0]]", key)

    def test_repeat_through_the_menu_and_the_dialog(self):
        count = "How many times (1 to 100000):"
        p = self.page("?lang=en")
        self.assertFalse(p.tool("Repeat…").is_enabled())  # no row pressed yet
        p.type(X, "0")
        p.type(Y, "0.1")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.1")
        # By the menu of the result: the dialog, named by its title, the focus in its field.
        ActionChains(self.driver).context_click(p.field(RESULT)).perform()
        p.find("menuitem", "Repeat…").click()
        p.wait(lambda d: p.dialog() is not None)
        self.assertEqual(p.dialog().accessible_name, "Repeat the computation")
        self.assertEqual(self.driver.switch_to.active_element, p.field(count))
        self.assertEqual(p.axe(), [])
        p.field(count).clear()
        p.field(count).send_keys("10", Keys.ENTER)
        p.wait(lambda d: p.dialog() is None)
        # Ten stored 0.1s summed: one ulp below 1. x holds step 10's x exactly, the result
        # field step 10's result as a press shows it; the focus is back on the result.
        p.wait(lambda d: "3FEFFFFFFFFFFFFF" in p.value(PANEL))
        table = p.value(PANEL)
        self.assertIn("10", table)
        self.assertEqual(p.value(X), "0.8999999999999999")
        self.assertEqual(p.value(Y), "0.1")
        self.assertEqual(p.value(RESULT), calc("1", "0.8999999999999999", "0.1")[1].rstrip("\n"))
        self.assertEqual(self.driver.switch_to.active_element, p.field(RESULT))
        self.assertIn("3FEFFFFFFFFFFFFF", p.field(RESULT).get_attribute("title"))
        self.assertEqual(self.driver.execute_script("return location.search"),
                         "?lang=en&row=1&x=0&y=0.1&repeat=10")
        # F2 and F4 afterwards are the last step's, as after a press of it; the link keeps the
        # repeat, which reopens it with its view.
        p.field(RESULT).send_keys(Keys.F2)
        steps = calc("--trace", "1", "0.8999999999999999", "0.1")[1].rstrip("\n")
        p.wait(lambda d: p.value(PANEL) == steps)
        self.assertEqual(self.driver.execute_script("return location.search"),
                         "?lang=en&row=1&x=0&y=0.1&view=steps&repeat=10")
        p.field(RESULT).send_keys(Keys.F4)
        p.wait(lambda d: p.value(X) == "0.9999999999999999")
        # Shift+F4 from x, then Esc: nothing runs, and the focus is back in x.
        p.field(X).send_keys(Keys.SHIFT + Keys.F4)
        p.wait(lambda d: p.dialog() is not None)
        self.assertEqual(p.field(count).get_attribute("value"), "10")  # the last count
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        p.wait(lambda d: p.dialog() is None)
        self.assertEqual(self.driver.switch_to.active_element, p.field(X))
        self.assertEqual((p.value(X), p.value(PANEL)), ("0.9999999999999999", steps))
        # A count that is none is said in the dialog, which stays open; axe still clean.
        p.tool("Repeat…").click()
        p.wait(lambda d: p.dialog() is not None)
        for bad in ("0", "100001", "abc", "", "2.5", "-3"):
            with self.subTest(count=bad):
                p.field(count).clear()
                p.field(count).send_keys(bad, Keys.ENTER)
                p.wait(lambda d: p.dialog_text() ==
                       "The count must be a whole number from 1 to 100000.")
                self.assertIsNotNone(p.dialog())
        self.assertEqual(p.axe(), [])
        p.button("Cancel").click()
        p.wait(lambda d: p.dialog() is None)
        self.assertEqual(self.driver.switch_to.active_element, p.tool("Repeat…"))
        self.assertEqual(p.value(PANEL), steps)
        # A plain press afterwards: the link no longer carries the repeat; OK by the button.
        p.press(1)
        p.wait(lambda d: d.execute_script("return location.search") ==
               "?lang=en&row=1&x=0.9999999999999999&y=0.1")
        p.tool("Repeat…").click()
        p.wait(lambda d: p.dialog() is not None)
        p.field(count).clear()
        p.field(count).send_keys("3")
        p.button("OK").click()
        p.wait(lambda d: d.execute_script("return location.search").endswith("&repeat=3"))

    def test_repeat_refused_and_failing(self):
        count = "How many times (1 to 100000):"
        # The draw makes no chain: said as the page says its messages, before any count.
        p = self.page("?lang=en&row=17&seed=5")
        p.wait(lambda d: p.value(X) == batch([{"seed": 5}, {"run": 17}])[-1]["text"])
        drawn = p.value(X)
        p.tool("Repeat…").click()
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(), self.words(p, "repeatRefused"))
        p.close_dialog()
        self.assertEqual(p.value(X), drawn)
        # x × 2 from 1 overflows at step 1,024: the table up to it, x of that step, then the
        # dialog of a press on it.
        p = self.page("?lang=en")
        p.type(X, "1")
        p.type(Y, "2")
        p.press(3)
        p.wait(lambda d: p.value(RESULT) == "2")
        p.field(RESULT).send_keys(Keys.SHIFT + Keys.F4)
        p.wait(lambda d: p.dialog() is not None)
        p.field(count).clear()
        p.field(count).send_keys("2000", Keys.ENTER)
        p.wait(lambda d: p.dialog_text() is not None and p.dialog().get_attribute("id") == "dialog")
        self.assertEqual(float(p.value(X).replace("E", "e")), 2.0 ** 1023)
        self.assertEqual(p.dialog_text(), calc("3", p.value(X), "2")[2].rstrip("\n"))
        self.assertIn("1024", p.value(PANEL))
        self.assertEqual(p.value(RESULT), "")
        p.close_dialog()
        self.assertFalse(p.tool("Result to x").is_enabled())  # nothing stored to carry
        # In Czech, the dialog's words and the comma.
        p = self.page("?lang=cs")
        p.type(X, "0")
        p.type(Y, "0,1")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0,1")
        p.tool("Opakovat…").click()
        p.wait(lambda d: p.dialog() is not None)
        self.assertEqual(p.dialog().accessible_name, "Opakovat výpočet")
        p.field("Kolikrát (1 až 100000):").send_keys(Keys.END, "0", Keys.ENTER)  # 10 → 100
        p.wait(lambda d: p.dialog() is None)
        p.wait(lambda d: d.execute_script("return location.search").endswith("&repeat=100"))
        x = 0.0
        for _ in range(99):
            x += 0.1
        self.assertEqual(p.value(X), repr(x).replace(".", ","))

    def test_repeat_in_links(self):
        # &repeat=N runs the row N times in place of the one press.
        p = self.page("?lang=en&row=1&x=0&y=0.1&repeat=10")
        p.wait(lambda d: "3FEFFFFFFFFFFFFF" in p.value(PANEL))
        self.assertEqual((p.value(X), p.value(Y)), ("0.8999999999999999", "0.1"))
        self.assertFalse(p.el("repeatline").is_displayed())
        # The other language runs it again: its table in that language, x in its separator.
        english = p.value(PANEL)
        p.tool("Česky").click()
        p.wait(lambda d: p.value(PANEL) != english and "3FEFFFFFFFFFFFFF" in p.value(PANEL))
        self.assertEqual(p.value(X), "0,8999999999999999")
        self.assertEqual(self.driver.execute_script("return location.search"),
                         "?lang=cs&row=1&x=0&y=0,1&repeat=10")
        p = self.page("?lang=en&row=1&x=0&y=0.1&view=anatomy&repeat=10")
        p.wait(lambda d: "3FEFFFFFFFFFFFFF" in p.value(PANEL) and "fld" not in p.value(PANEL))
        # A count that is none, or the draw: the single press, and a line says why.
        for query, said, x in (
                ("?lang=en&row=1&x=0&y=0.1&repeat=0", "?repeat=0 is not a count of repeats", "0"),
                ("?lang=cs&row=1&x=0&y=0,1&repeat=abc", "?repeat=abc není počet opakování", "0"),
                ("?lang=en&row=1&x=0&y=0.1&repeat=100001", "?repeat=100001 is not a count", "0")):
            with self.subTest(query=query):
                p = self.page(query)
                p.wait(lambda d: p.value(RESULT) in ("0.1", "0,1"))
                self.assertEqual(p.value(X), x)
                self.assertTrue(p.el("repeatline").text.startswith(said), p.el("repeatline").text)
                self.assertNotIn("repeat", self.driver.execute_script("return location.search"))
        p = self.page("?lang=en&row=17&seed=5&repeat=3")
        p.wait(lambda d: p.value(X) == batch([{"seed": 5}, {"run": 17}])[-1]["text"])
        self.assertEqual(p.el("repeatline").text, self.words(p, "repeatRefused"))
        # The page's own link after a repeat carries it, after the seed.
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.server.url.rstrip("/"),
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        p = self.page("?lang=en&seed=9&row=3&x=1&y=2&repeat=5")
        p.wait(lambda d: p.value(X) == "16")
        p.tool("Link").click()
        want = self.server.url + "index.html?lang=en&row=3&x=1&y=2&seed=9&repeat=5"
        p.wait(lambda d: d.execute_script("return arguments[0].value", p.el("LinkText")) == want)

    def test_own_words_in_the_pages_language(self):
        # The tooltip and the page's own controls come from the catalog, in the page's
        # language; the window's captions stay as they are.
        for lang, words, tip in (
                ("en", ("Calculation steps", "Number anatomy", "Bits", "Result to x", "Repeat…",
                        "Exact value"),
                 "Shown 0.75; that is exactly the stored value (3FE8000000000000)"),
                ("cs", ("Postup výpočtu", "Rozbor čísla", "Bity", "Výsledek do x", "Opakovat…",
                        "Přesná hodnota"),
                 "Zobrazeno 0,75; to je přesně uložená hodnota (3FE8000000000000)")):
            with self.subTest(lang=lang):
                p = self.page("?lang=" + lang)
                for word in words:
                    self.assertTrue(p.tool(word).is_displayed())
                # The menu's entries, named once it opens.
                menu = self.driver.find_elements(By.CSS_SELECTOR, "[role=menu] [role=menuitem]")
                self.assertEqual([e.get_attribute("textContent") for e in menu], list(words[:5]))
                # The page's language gives its separator, whatever the browser's (en-US).
                sep = "," if lang == "cs" else "."
                p.type(X, "0" + sep + "5")
                p.type(Y, "0" + sep + "25")
                p.press(1)
                p.wait(lambda d: p.field(RESULT).get_attribute("title") == tip)

    def test_heading_and_languages_marked(self):
        p = self.page("?lang=en")
        self.assertEqual(p.d.execute_script("return document.querySelector('h1').textContent"),
                         self.driver.title)
        marks = "return ['window', 'Memo1', 'Memo2'].map(id => document.getElementById(id).lang)"
        # The window's Czech captions stay Czech and say so; each panel is marked with its text's
        # language: the Czech placeholder, then an English lesson.
        self.assertEqual(p.d.execute_script(marks), ["cs", "cs", "en"])
        self.assertEqual(p.d.execute_script("return document.documentElement.lang"), "en")
        p.press(1)
        p.wait(lambda d: d.execute_script(marks) == ["cs", "en", "en"])

    def test_separator_by_the_pages_language_in_a_czech_browser(self):
        driver = browser("cs-CZ")
        try:
            for lang, x, y, sep in (("en", "0.1", "0.2", "."), ("cs", "0,1", "0,2", ",")):
                with self.subTest(lang=lang):
                    p = Page(driver, self.server.url + "index.html?lang=" + lang)
                    p.type(X, x)
                    p.type(Y, y)
                    p.press(1)
                    _, out, _ = calc("1", x, y, sep=sep)
                    p.wait(lambda d: p.value(RESULT) == out.rstrip("\n"))
                    self.assertIsNone(p.dialog_text())
        finally:
            driver.quit()

    def test_links_to_a_computation(self):
        en, cs = "texts/en/soucet.txt", "texts/soucet.txt"
        trace_cs = calc("--trace", "1", "0,1", "0,2", locale="cs_CZ.UTF-8", sep=",")[1].rstrip("\n")
        cases = (
            # query, x and y shown, the result, the panel's test
            ("?lang=cs&row=1&x=0,1&y=0,2&view=steps", "0,1", "0,2", "0,3",
             lambda panel: panel == trace_cs),
            ("?lang=en&row=" + urllib.parse.quote(CAPTIONS[2]) + "&x=1.5&y=0.25", "1.5", "0.25",
             calc("2", "1.5", "0.25")[1].rstrip("\n"), lambda panel: panel == decoded(os.path.join(
                 ROOT, "texts/en/rozdil.txt"))),
            ("?lang=en&row=1&x=0.1&y=0.2&view=anatomy", "0.1", "0.2", "0.3",
             lambda panel: "3FD3333333333334" in panel and "fld" not in panel),
            ("?row=1&x=2&y=3", "2", "3", "5",
             lambda panel: panel == decoded(os.path.join(ROOT, en))),
        )
        for query, x, y, result, panel in cases:
            with self.subTest(query=query):
                p = self.page(query)
                p.wait(lambda d: p.value(RESULT) == result)
                self.assertEqual((p.value(X), p.value(Y)), (x, y))
                p.wait(lambda d: panel(p.value(PANEL)))
                self.assertFalse(p.el("rowline").is_displayed())
        # x not a number: the row is pressed and says so as a press does.
        p = self.page("?lang=en&row=4&x=abc&y=1")
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(), calc("4", "abc", "1")[2].rstrip("\n"))
        p.close_dialog()
        # A row that is none: the start state, and the line says why.
        for query, said in (("?lang=en&row=20&x=5", "?row=20 names no row"),
                            ("?lang=cs&row=Sin&x=5", "?row=Sin neurčuje žádný řádek")):
            with self.subTest(query=query):
                p = self.page(query)
                self.assertTrue(p.el("rowline").text.startswith(said), p.el("rowline").text)
                self.assertEqual((p.value(X), p.value(RESULT)), ("1", ""))
        # The seed is set before the row, so the draw is the driver's.
        p = self.page("?lang=en&row=17&seed=5")
        want = batch([{"seed": 5}, {"run": 17}])[-1]["text"]
        p.wait(lambda d: p.value(X) == want)

    def test_address_follows_and_a_reload_keeps_it(self):
        p = self.page("?lang=en")
        p.type(X, "0.1")
        p.type(Y, "a b+c")
        p.press(1)
        p.wait(lambda d: p.dialog_text() is not None)
        p.close_dialog()
        self.assertTrue(self.driver.current_url.endswith("index.html?lang=en&row=1&x=0.1&y=a%20b%2Bc"),
                        self.driver.current_url)
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")
        p.field(RESULT).send_keys(Keys.F2)
        p.wait(lambda d: d.current_url.endswith("?lang=en&row=1&x=0.1&y=0.2&view=steps"))
        # Typing alone leaves the address at the last press.
        p.type(X, "7")
        self.assertTrue(self.driver.current_url.endswith("&x=0.1&y=0.2&view=steps"))
        steps = calc("--trace", "1", "0.1", "0.2")[1].rstrip("\n")
        p = Page(self.driver, self.driver.current_url)
        p.wait(lambda d: p.value(PANEL) == steps)
        self.assertEqual((p.value(X), p.value(Y), p.value(RESULT)), ("0.1", "0.2", "0.3"))

    def test_link_control(self):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.server.url.rstrip("/"),
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        p = self.page("?lang=cs&seed=9")
        link = p.tool("Odkaz")
        link.click()
        base = self.server.url + "index.html"
        # Before a press the link is the bare page in its language (and the seed it was given).
        p.wait(lambda d: p.el("linkline").is_displayed())
        self.assertEqual(p.d.execute_script("return arguments[0].value", p.el("LinkText")),
                         base + "?lang=cs&seed=9")
        p.type(X, "0,1")
        p.type(Y, "0,2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0,3")
        p.field(RESULT).send_keys(Keys.F3)
        link.click()
        want = base + "?lang=cs&row=1&x=0,1&y=0,2&view=anatomy&seed=9"
        p.wait(lambda d: d.execute_script("return arguments[0].value", p.el("LinkText")) == want)
        self.assertEqual(p.el("linkline-text").text.strip(), "Odkaz zkopírován:")
        self.assertEqual(self.driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0], e => arguments[0](String(e)))"), want)

    def test_language_switch_keeps_the_state(self):
        p = self.page("?lang=cs")
        self.driver.execute_script("window.sameDocument = true")
        p.type(X, "0,1")
        p.type(Y, "0,2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0,3")
        p.field(RESULT).send_keys(Keys.F2)
        p.wait(lambda d: "fld" in p.value(PANEL))
        p.type(Y, "0,2 ")   # a number: respelled; "1,5 kg" is not one and is kept
        p.type(X, "1,5 kg")
        p.tool("English").click()
        steps = calc("--trace", "1", "0.1", "0.2")[1].rstrip("\n")
        p.wait(lambda d: p.value(PANEL) == steps)
        self.assertTrue(self.driver.execute_script("return window.sameDocument"))
        self.assertEqual((p.value(X), p.value(Y), p.value(RESULT)), ("1,5 kg", "0.2 ", "0.3"))
        self.assertEqual(p.field(RESULT).get_attribute("title"),
                         "Shown 0.3; stored 0.3000000000000000444089209850062616169452667236328125"
                         " (3FD3333333333334)")
        self.assertEqual(p.value(INTRO), decoded(os.path.join(ROOT, "texts/en/uvodTesmira.txt")))
        self.assertTrue(self.driver.current_url.endswith("?lang=en&row=1&x=0.1&y=0.2&view=steps"))
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), "en")
        self.assertTrue(p.tool("Link").is_displayed())
        # And back: the explanation in Czech; a drawn x is respelled, not drawn again.
        p.field(RESULT).send_keys(Keys.F2)
        p.press(17)
        p.wait(lambda d: p.value(X).startswith("0."))
        drawn = p.value(X)
        p.tool("Česky").click()
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/f_trunc.txt")))
        self.assertEqual(p.value(X), drawn.replace(".", ","))
        self.assertEqual(p.value(RESULT), "0,3")
        self.assertTrue(p.field(X).get_attribute("title").startswith("Zobrazeno " + drawn.replace(".", ",")))

    def test_touch_row(self):
        p = self.page()
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")

        def tap(control):
            actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            actions.pointer_action.move_to(control).pointer_down().pointer_up()
            actions.perform()

        tap(p.tool("Calculation steps"))
        p.wait(lambda d: "fld" in p.value(PANEL))
        tap(p.tool("Exact value"))
        p.wait(lambda d: p.el("exactline").text.startswith("Shown 0.3; stored 0.30000000000000004440892"))
        # The anatomy's button, then the steps' again.
        tap(p.tool("Number anatomy"))
        p.wait(lambda d: "3FD3333333333334" in p.value(PANEL) and "fld" not in p.value(PANEL))
        tap(p.tool("Calculation steps"))
        p.wait(lambda d: "fld" in p.value(PANEL))

        def long_press(control):
            actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            actions.pointer_action.move_to(control).pointer_down().pause(1).pointer_up()
            actions.perform()
            p.wait(lambda d: d.find_element(By.CSS_SELECTOR, "[role=menu]").is_displayed())

        # A long press on the result field opens its menu: its entries show the anatomy, then
        # the steps again.
        long_press(p.field(RESULT))
        p.find("menuitem", "Number anatomy").click()
        p.wait(lambda d: "3FD3333333333334" in p.value(PANEL) and "fld" not in p.value(PANEL))
        long_press(p.field(RESULT))
        p.find("menuitem", "Calculation steps").click()
        p.wait(lambda d: "fld" in p.value(PANEL))

    def test_generator_shared_by_marquee_and_random_row(self):
        p = self.page("?seed=12345")
        # The marquee draws its red at every new line, 32 ticks apart; the row draws after it.
        marquee = "var m = document.getElementById('marquee'); return [m.dataset.lines, m.dataset.color]"
        p.wait(lambda d: d.execute_script(marquee)[0] is not None, timeout=15)
        p.press(17)
        lines, color = self.driver.execute_script(marquee)
        want = batch([{"seed": 12345}] + [{"draw": "int", "n": 256}] * int(lines) + [{"run": 17}])
        self.assertEqual(color, f"rgb({want[-2]['value']},0,0)")
        p.wait(lambda d: p.value(X) == want[-1]["text"])

    def test_text_sets_changed_and_missing_files(self):
        p = self.page("?lang=cs")
        self.assertEqual(p.value(INTRO), decoded(os.path.join(ROOT, "texts/uvodTesmira.txt")))
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), "cs")
        changed = 0
        # A teacher's texts, read as the desktop reads them: without a mark, UTF-8 or else the
        # code page of the page's language; a mark names the encoding; a NUL ends the text.
        for lang, folder, raw, shown in (
                ("en", "texts/en", b"Caf\xe9 + cr\xe8me\r\nline two", "Café + crème\nline two"),
                ("cs", "texts", b"P\xf8\xedklad \x9a\xe8\rdva", "Příklad šč\ndva"),
                ("cs", "texts", "Příklad\n".encode(), "Příklad\n"),
                ("en", "texts/en", b"\xff\xfe" + "Ahoj\nsvěte".encode("utf-16-le") + b"\xd8",
                 "Ahoj\nsvěte"),
                ("en", "texts/en", b"\xef\xbb\xbfa\xffb\x00after", "a\ufffdb")):
            with self.subTest(lang=lang, raw=raw):
                path = os.path.join(self.site, folder, "soucet.txt")
                with open(path, "wb") as f:
                    f.write(raw)
                # The server dates a file to the second, and answers a revalidation within the
                # same second "not modified": each version gets a second of its own.
                changed += 1
                os.utime(path, (time.time() + changed, time.time() + changed))
                p = self.page("?lang=" + lang)
                p.press(1)
                p.wait(lambda d: p.value(PANEL) == shown)
        shutil.copy(os.path.join(ROOT, "texts/soucet.txt"), os.path.join(self.site, "texts"))
        texts = os.path.join(self.site, "texts", "en")
        p = self.page()
        os.remove(os.path.join(texts, "rozdil.txt"))
        p.press(2)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(),
                         'Cannot open file "/texts/en/rozdil.txt". No such file or directory.')
        p.close_dialog()
        self.assertEqual(p.value(RESULT), "0")  # the result stays; only the file is missing
        shutil.copy(os.path.join(ROOT, "texts/en/rozdil.txt"), texts)
        shutil.copy(os.path.join(ROOT, "texts/en/soucet.txt"), texts)

    def test_from_a_folder(self):
        p = Page(self.driver, "file://" + os.path.join(self.site, "index.html"))
        self.assertTrue(p.tool("Choose a folder of texts").is_displayed())
        self.assertEqual(p.value(INTRO), decoded(os.path.join(ROOT, "texts/en/uvodTesmira.txt")))
        p.press(4)
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/podil.txt")))
        own = tempfile.mkdtemp(prefix="tesmira-own-texts-")
        with open(os.path.join(own, "uvodTesmira.txt"), "w", encoding="utf-8") as f:
            f.write("Naše vlastní úvodní slovo")
        p.folder_input().send_keys(own)
        p.wait(lambda d: p.value(INTRO) == "Naše vlastní úvodní slovo")
        # A folder chosen by the file input is not kept by the browser, and the page says so;
        # the language switch keeps it.
        line = p.el("textsource-line")
        self.assertIn("after a reload, choose it again", line.text)
        p.tool("Česky").click()
        p.wait(lambda d: "po novém načtení ji vyberte znovu" in line.text)
        self.assertIn(os.path.basename(own), line.text)
        self.assertEqual(p.value(INTRO), "Naše vlastní úvodní slovo")
        # The explanation shown is read again from the folder, which has none.
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertIn("podil.txt", p.dialog_text())
        p.close_dialog()
        p.press(1)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertIn("soucet.txt", p.dialog_text())
        p.close_dialog()
        shutil.rmtree(own)

    def test_no_request_outside_the_folder_and_axe(self):
        self.driver.get_log("performance")
        p = self.page()
        self.assertEqual(p.axe(), [], "start")
        p.press(4)
        p.wait(lambda d: p.value(RESULT) == "1")
        self.assertEqual(p.axe(), [], "after a result")
        p.type(Y, "0")
        p.press(4)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.axe(), [], "with the dialog")
        p.close_dialog()
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                self.assertTrue(url.startswith(self.server.url) or url.startswith("data:"), url)

    def test_long_operands_and_the_fields_bound(self):
        p = self.page("?lang=en")
        p.field(X).click()
        p.d.execute_script("arguments[0].select()", p.field(X))
        # A paste, as the browser delivers one, up to the desktop's bound and one past it.
        p.d.execute_cdp_cmd("Input.insertText", {"text": "1" * 65536})
        self.assertEqual(len(p.value(X)), 65536)
        self.assertIsNone(p.dialog_text())
        p.d.execute_cdp_cmd("Input.insertText", {"text": "2"})
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(),
                         "Text exceeds field capacity of 65536 characters; the field keeps its text.")
        p.close_dialog()
        self.assertEqual(p.value(X), "1" * 65536)
        p.d.execute_script("arguments[0].select()", p.field(Y))
        p.field(Y).click()
        p.d.execute_script("arguments[0].select()", p.field(Y))
        p.d.execute_cdp_cmd("Input.insertText", {"text": "3" * 70000})
        p.wait(lambda d: p.dialog_text() is not None)
        p.close_dialog()
        self.assertEqual(p.value(Y), "1")
        # A request of any length, past what the stack of the module would hold, is answered,
        # and the core answers the next one.
        for length in (1_400_000, 5_000_000):
            p.d.execute_script("arguments[0].value = '1'.repeat(arguments[1])", p.field(X), length)
            p.press(1)
            p.wait(lambda d: p.dialog_text() is not None, timeout=60)
            self.assertTrue(p.dialog_text().endswith("' is not a valid floating point value."))
            p.close_dialog()
            p.type(X, "1")
            p.type(Y, "2")
            p.press(1)
            p.wait(lambda d: p.value(RESULT) == "3")

    def test_lone_surrogates_are_shown(self):
        p = self.page("?lang=en")
        for x, y, shown in (("1\ud800", "1", "'1\u27e8U+D800\u27e9'"),
                            ("\udc00x", "1", "'\u27e8U+DC00\u27e9x'"),
                            ("\ud83d\ude00", "1", "'\U0001f600'"),
                            ("1", "\udbff\udbff\udfff", "'\u27e8U+DBFF\u27e9\U0010ffff'")):
            with self.subTest(x=ascii(x), y=ascii(y)):
                p.d.execute_script("var a = JSON.parse(arguments[0]);"
                                   "arguments[1].value = a[0]; arguments[2].value = a[1];",
                                   json.dumps([x, y]), p.field(X), p.field(Y))
                p.press(1)
                p.wait(lambda d: p.dialog_text() is not None)
                self.assertEqual(p.dialog_text(), shown + " is not a valid floating point value.")
                p.close_dialog()

    def test_text_files_past_the_desktops_bound(self):
        cap = 16 << 20
        texts = os.path.join(self.site, "texts", "en")
        refused = "Text exceeds memo capacity."
        try:
            # Served with its length and without one: refused either way; at the bound taken.
            for unsized in (False, True):
                QuietHandler.unsized = unsized
                for size, taken in ((cap + 1, False), (cap, True)):
                    with self.subTest(unsized=unsized, size=size):
                        with open(os.path.join(texts, "soucet.txt"), "wb") as f:
                            f.write(b"a" * size)
                        p = self.page("?lang=en")
                        p.press(1)
                        if taken:
                            p.wait(lambda d: d.execute_script(
                                "return arguments[0].value.length", p.field(PANEL)) == size, timeout=60)
                            self.assertIsNone(p.dialog_text())
                        else:
                            p.wait(lambda d: p.dialog_text() is not None, timeout=60)
                            self.assertEqual(p.dialog_text(), refused)
                            p.close_dialog()
                            self.assertEqual(p.value(RESULT), "2")  # the result stays
        finally:
            QuietHandler.unsized = False
            shutil.copy(os.path.join(ROOT, "texts/en/soucet.txt"), texts)
        # A chosen file by its size, never read: a sparse one of 1.5 GB.
        p = Page(self.driver, "file://" + os.path.join(self.site, "index.html"))
        own = tempfile.mkdtemp(prefix="tesmira-big-texts-")
        with open(os.path.join(own, "uvodTesmira.txt"), "wb") as f:
            f.truncate(1_500_000_000)
        p.folder_input().send_keys(own)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(), refused)
        p.close_dialog()
        shutil.rmtree(own)

    def test_a_core_that_cannot_start_says_why(self):
        strict = "default-src 'self'; script-src 'self'; style-src 'self'"
        cases = (
            ("no WebAssembly by the policy", {"Content-Security-Policy": strict}, None, "en",
             "The calculator could not start: "),
            ("the same in Czech", {"Content-Security-Policy": strict}, None, "cs",
             "Kalkulačku se nepodařilo spustit: "),
            ("scripts refused", {"X-Content-Type-Options": "nosniff"}, "text/plain", "en",
             "The calculator is starting. If this line stays, the browser has not run the page's scripts."),
        )
        # Each from an origin of its own, which no worker and no cache of an earlier load serve.
        try:
            for name, headers, script_type, lang, said in cases:
                with self.subTest(name):
                    QuietHandler.headers_added, QuietHandler.script_type = headers, script_type
                    server = Server(self.site)
                    self.addCleanup(server.stop)
                    self.driver.get(server.url + "index.html?lang=" + lang)
                    line = self.driver.find_element(By.CSS_SELECTOR, "[role=alert]")
                    WebDriverWait(self.driver, 15).until(lambda d: line.is_displayed())
                    self.assertIn(said, line.text)
                    self.assertIsNone(self.driver.execute_script("return document.body.dataset.ready"))
            # The policy the README names: the page starts and breaks none of it.
            QuietHandler.headers_added = {"Content-Security-Policy": strict.replace(
                "script-src 'self'", "script-src 'self' 'wasm-unsafe-eval'")}
            QuietHandler.script_type = None
            self.driver.get_log("browser")
            server = Server(self.site)
            self.addCleanup(server.stop)
            p = Page(self.driver, server.url + "index.html")
            p.press(1)
            p.wait(lambda d: p.value(RESULT) == "2")
            self.assertFalse(self.driver.find_element(By.CSS_SELECTOR, "[role=alert]").is_displayed())
            logged = [e["message"] for e in self.driver.get_log("browser")]
            self.assertEqual([m for m in logged if "Content Security Policy" in m], [])
        finally:
            QuietHandler.headers_added, QuietHandler.script_type = {}, None

    def test_glue_and_module_of_two_builds(self):
        wasm = os.path.join(self.site, "tesmira-core.wasm")
        original = open(wasm, "rb").read()
        mark = re.search(rb"tesmira-build([0-9a-f]{16})$", original)
        self.assertIsNotNone(mark)
        try:
            with open(wasm, "wb") as f:
                f.write(original[:mark.start(1)] + b"0" * 16)
            server = Server(self.site)
            self.addCleanup(server.stop)
            self.driver.get(server.url + "index.html?lang=en")
            line = self.driver.find_element(By.CSS_SELECTOR, "[role=alert]")
            WebDriverWait(self.driver, 15).until(lambda d: line.is_displayed())
            self.assertIn("two different builds", line.text)
        finally:
            with open(wasm, "wb") as f:
                f.write(original)

    def test_an_invalid_seed_is_said(self):
        for seed, said in (("5", None), ("abc", "?seed=abc is not a valid seed"),
                           ("4294967296", "?seed=4294967296 is not a valid seed"),
                           ("", "?seed= is not a valid seed")):
            with self.subTest(seed=seed):
                p = self.page("?lang=en&seed=" + seed)
                line = p.el("seedline")
                if said is None:
                    self.assertFalse(line.is_displayed())
                else:
                    self.assertTrue(line.text.startswith(said), line.text)

    def test_an_update_reaches_a_returning_visitor(self):
        # A plain server's files, a month old: the browser's HTTP cache would take them for
        # fresh for days. The next online visit after an update runs the new files.
        folder = tempfile.mkdtemp(prefix="tesmira-update-")
        site = os.path.join(folder, "site")
        shutil.copytree(SITE, site)
        month_ago = time.time() - 30 * 86400
        for top, _, names in os.walk(site):
            for n in names:
                os.utime(os.path.join(top, n), (month_ago, month_ago))
        server = Server(site)
        url = server.url.replace("127.0.0.1", "localhost") + "index.html?lang=en"
        try:
            p = Page(self.driver, url)
            p.wait(lambda d: d.execute_script(
                "return !!navigator.serviceWorker.controller || (location.reload(), false)"), 20)
            p = Page(self.driver, url)
            self.assertIsNone(self.driver.execute_script("return window.tesmiraUpdated"))
            with open(os.path.join(site, "tesmira.js"), "a", encoding="utf-8") as f:
                f.write("\nwindow.tesmiraUpdated = 2;\n")
            # As a new build writes it: the page names the changed script's new version.
            subprocess.run(["cmake", "-DSITE=" + site, "-P",
                            os.path.join(ROOT, "web", "stamp_site.cmake")], check=True)
            with open(os.path.join(site, "texts", "en", "soucet.txt"), "w", encoding="utf-8") as f:
                f.write("updated")
            p = Page(self.driver, url)
            self.assertEqual(self.driver.execute_script("return window.tesmiraUpdated"), 2)
            p.press(1)
            p.wait(lambda d: p.value(PANEL) == "updated")
        finally:
            server.stop()
            shutil.rmtree(folder, ignore_errors=True)

    def test_offline_after_first_visit(self):
        folder = tempfile.mkdtemp(prefix="tesmira-offline-")
        site = os.path.join(folder, "site")
        shutil.copytree(SITE, site)
        server = Server(site)
        url = server.url.replace("127.0.0.1", "localhost") + "index.html"
        try:
            p = Page(self.driver, url)
            p.wait(lambda d: d.execute_script(
                "return !!navigator.serviceWorker.controller || (location.reload(), false)"), 20)
        except TimeoutException:
            self.fail("the service worker never took the page")
        # From localhost the browser offers to install it as an app: its manifest and icons hold.
        self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                         {"installabilityErrors": []})
        server.stop()
        p = Page(self.driver, url)
        p.press(4)
        p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/podil.txt")))
        shutil.rmtree(folder, ignore_errors=True)

    def test_a_site_without_some_texts_keeps_the_rest_offline(self):
        # A teacher took out a text they do not use: the worker keeps the rest, and the page says
        # which file it could not keep.
        folder = tempfile.mkdtemp(prefix="tesmira-fewer-")
        site = os.path.join(folder, "site")
        shutil.copytree(SITE, site)
        os.remove(os.path.join(site, "texts", "en", "atan.txt"))
        server = Server(site)
        url = server.url.replace("127.0.0.1", "localhost") + "index.html?lang=en"
        try:
            p = Page(self.driver, url)
            try:
                p.wait(lambda d: d.execute_script(
                    "return !!navigator.serviceWorker.controller || (location.reload(), false)"), 20)
            except TimeoutException:
                self.fail("the service worker never took the page")
            line = p.el("offlineline")
            p.wait(lambda d: line.is_displayed())
            self.assertEqual(line.text, "Not kept for use offline: texts/en/atan.txt")
            server.stop()
            p = Page(self.driver, url)
            p.press(4)
            p.wait(lambda d: p.value(PANEL) == decoded(os.path.join(ROOT, "texts/en/podil.txt")))
            p.press(11)
            p.wait(lambda d: p.dialog_text() is not None)
            self.assertIn("atan.txt", p.dialog_text())
            p.close_dialog()
        finally:
            server.stop()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])

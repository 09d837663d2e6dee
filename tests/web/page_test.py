#!/usr/bin/env python3
"""The web page in headless Chromium, against the native driver's answers.

    page_test.py SITE CALC AXE

SITE is the built site folder, CALC a native tesmira-calc on the same unit, AXE axe-core's
axe.min.js (injected into the page by the test, never part of the site).
"""
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SITE, CALC, AXE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def calc(*args, locale="C"):
    env = dict(os.environ, LC_ALL=locale)
    p = subprocess.run([CALC, "--separator", ".", *args], capture_output=True, env=env)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def batch(lines):
    p = subprocess.run([CALC, "--batch"], input="".join(json.dumps(l) + "\n" for l in lines).encode(),
                       capture_output=True, env=dict(os.environ, LC_ALL="C"))
    return [json.loads(l) for l in p.stdout.decode().splitlines()]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    requests_seen = []
    wasm_delay = 0  # seconds the module waits before it is served, to catch a page mid-start

    def log_message(self, *args):
        pass

    def do_GET(self):
        QuietHandler.requests_seen.append(self.path)
        if self.path.endswith(".wasm") and QuietHandler.wasm_delay:
            time.sleep(QuietHandler.wasm_delay)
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
    o.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)


def layout_rows():
    """The layout table's rows, read from its header: name, left, top, width, height."""
    text = open(os.path.join(ROOT, "layout", "form1_layout.h"), encoding="utf-8").read()
    rows = re.findall(r'\{"(\w+)",\s*Kind::(\w+),\s*\d+,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),', text)
    return [(n, int(l), int(t), int(w), int(h)) for n, k, l, t, w, h in rows if k != "Timer"]


def decoded(path):
    return open(path, encoding="utf-8-sig").read().replace("\r\n", "\n")


class Page:
    def __init__(self, driver, url):
        self.d = driver
        if url is not None:  # None: the page already loading
            self.d.get(url)
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready") == "1")

    def wait(self, cond, timeout=10):
        return WebDriverWait(self.d, timeout).until(cond)

    def el(self, id_):
        return self.d.find_element(By.ID, id_)

    def value(self, id_):
        return self.d.execute_script("return document.getElementById(arguments[0]).value", id_)

    def settled(self):
        # The page's presses and file reads run in order; this waits for the last one.
        self.d.execute_async_script("setTimeout(arguments[0], 0)")
        self.wait(lambda d: d.execute_script(
            "return document.getElementById('dialog').open || true"))

    def type(self, id_, text):
        self.d.execute_script("var e=document.getElementById(arguments[0]); e.value=arguments[1];"
                              "e.dispatchEvent(new Event('input'))", id_, text)

    def press(self, row):
        self.el(f"Button{row}").click()
        time.sleep(0.02)

    def dialog_text(self):
        if not self.d.execute_script("return document.getElementById('dialog').open"):
            return None
        return self.el("dialog-text").text

    def close_dialog(self):
        self.el("dialog-ok").send_keys(Keys.ENTER)
        self.wait(lambda d: not d.execute_script("return document.getElementById('dialog').open"))

    def axe(self):
        self.d.execute_script(open(AXE, encoding="utf-8").read())
        result = self.d.execute_async_script(
            "axe.run(document).then(r => arguments[0](r.violations.map(v => [v.id, v.impact])))")
        return [v for v in result if v[1] in ("serious", "critical")]


class WebPage(unittest.TestCase):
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

    def page(self, query=""):
        return Page(self.driver, self.server.url + "index.html" + query)

    def test_start_state_and_layout(self):
        p = self.page()
        self.assertEqual(self.driver.title, "Tesmira")
        self.assertEqual(p.value("Edit1"), "1")
        self.assertEqual(p.value("Edit2"), "1")
        self.assertEqual(p.value("Edit3"), "")
        self.assertEqual(p.value("Memo1"), "Zde se zobrazí příslušný fragment programu")
        self.assertEqual(p.value("Memo2"), decoded(os.path.join(ROOT, "texts/en/uvodTesmira.txt")))
        origin = p.el("window").rect
        self.assertEqual((origin["width"], origin["height"]), (792, 566))
        for name, left, top, width, height in layout_rows():
            r = p.el(name).rect
            got = (r["x"] - origin["x"], r["y"] - origin["y"], r["width"], r["height"])
            for g, want in zip(got, (left, top, width, height)):
                self.assertLessEqual(abs(g - want), 1, f"{name}: {got}")
        # Accessible names as the desktop's: the labels tie to their fields, the panels say what
        # they are, the buttons are named by their captions.
        self.assertEqual(p.el("Label1").get_attribute("for"), "Edit1")
        self.assertEqual(p.el("Label3").get_attribute("for"), "Edit3")
        self.assertEqual(p.el("Memo1").get_attribute("aria-label"), "Fragment programu")
        self.assertEqual(p.el("Memo2").get_attribute("aria-label"), "Úvod")
        self.assertEqual(p.el("Button19").text, "Random ---------> x")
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
                p.type("Edit1", x)
                p.type("Edit2", y)
                p.press(row)
                rc, out, err = calc(str(row), x, y)
                with self.subTest(row=row, x=x, y=y):
                    if rc == 0:
                        p.wait(lambda d: p.value("Edit3") == out.rstrip("\n"))
                        self.assertIsNone(p.dialog_text())
                    else:
                        p.wait(lambda d: p.dialog_text() is not None)
                        self.assertEqual(p.dialog_text(), err.rstrip("\n"))
                        p.close_dialog()
                        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"),
                                         f"Button{row}")

    def test_presses_during_the_start(self):
        # Presses made before the core has started wait for it, in order, and none is lost.
        QuietHandler.wasm_delay = 2
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        try:
            self.driver.get(self.server.url + "index.html?lang=en")
            self.assertIsNone(self.driver.execute_script("return document.body.dataset.ready"))
            self.driver.find_element(By.ID, "Button4").click()
            self.driver.find_element(By.ID, "Button1").click()
            self.assertEqual(self.driver.execute_script("return document.getElementById('Edit3').value"), "")
        finally:
            QuietHandler.wasm_delay = 0
            self.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
        p = Page(self.driver, None)
        p.wait(lambda d: p.value("Edit3") == "2")
        p.wait(lambda d: p.value("Memo1") == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        self.assertIsNone(p.dialog_text())

    def test_steps_and_exact_value(self):
        for lang, locale in (("en", "C"), ("cs", "cs_CZ.UTF-8")):
            p = self.page("?lang=" + lang)
            for row, x, y in ((1, "0.1", "0.2"), (6, "2", "1"), (8, "3", "1"), (9, "1e22", "1"),
                              (10, "0.5", "1"), (11, "1", "1"), (13, "1", "1"), (14, "2", "1"),
                              (16, "-2.5", "1")):
                p.type("Edit1", x)
                p.type("Edit2", y)
                p.press(row)
                if p.dialog_text() is not None:
                    p.close_dialog()
                p.el("Memo1").send_keys(Keys.F2)
                _, out, _ = calc("--trace", str(row), x, y, locale=locale)
                want = out.rstrip("\n")
                with self.subTest(lang=lang, row=row):
                    p.wait(lambda d: p.value("Memo1") == want)
        p = self.page()
        p.type("Edit1", "0.1")
        p.type("Edit2", "0.2")
        p.press(1)
        want = "Shown 0.3; stored 0.3000000000000000444089209850062616169452667236328125 (3FD3333333333334)"
        p.wait(lambda d: p.el("Edit3").get_attribute("title") == want)
        # F2 again puts the explanation back.
        p.el("Edit3").send_keys(Keys.F2)
        p.wait(lambda d: p.value("Memo1").startswith("Fragment") is False and "fld" in p.value("Memo1"))
        p.el("Edit3").send_keys(Keys.F2)
        p.wait(lambda d: p.value("Memo1") == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        # F3 shows the anatomy, F2 then the steps, F3 twice the explanation again.
        p.el("Edit3").send_keys(Keys.F3)
        p.wait(lambda d: "3FD3333333333334" in p.value("Memo1") and "fld" not in p.value("Memo1"))
        p.el("Edit3").send_keys(Keys.F2)
        p.wait(lambda d: "fld" in p.value("Memo1"))
        p.el("Edit3").send_keys(Keys.F3)
        p.el("Edit3").send_keys(Keys.F3)
        p.wait(lambda d: p.value("Memo1") == decoded(os.path.join(ROOT, "texts/en/soucet.txt")))
        # The result is announced.
        self.assertEqual(p.el("status").get_attribute("textContent"), "0.3")

    def test_own_words_in_the_pages_language(self):
        # The tooltip and the page's own controls come from the core's catalog, in the page's
        # language; the window's captions stay as they are.
        for lang, words, tip in (
                ("en", ("Calculation steps", "Number anatomy", "Exact value"),
                 "Shown 0.75; that is exactly the stored value (3FE8000000000000)"),
                ("cs", ("Postup výpočtu", "Rozbor čísla", "Přesná hodnota"),
                 "Zobrazeno 0.75; to je přesně uložená hodnota (3FE8000000000000)")):
            with self.subTest(lang=lang):
                p = self.page("?lang=" + lang)
                p.wait(lambda d: p.el("ShowSteps").get_attribute("textContent") == words[0])
                for id_, want in (("MenuSteps", words[0]), ("ShowAnatomy", words[1]),
                                  ("MenuAnatomy", words[1]), ("ShowExact", words[2])):
                    self.assertEqual(p.el(id_).get_attribute("textContent"), want)
                # The browser's language (en-US) gives the point in either.
                p.type("Edit1", "0.5")
                p.type("Edit2", "0.25")
                p.press(1)
                p.wait(lambda d: p.el("Edit3").get_attribute("title") == tip)

    def test_touch_row(self):
        p = self.page()
        p.type("Edit1", "0.1")
        p.type("Edit2", "0.2")
        p.press(1)
        p.wait(lambda d: p.value("Edit3") == "0.3")

        def tap(id_):
            actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            actions.pointer_action.move_to(p.el(id_)).pointer_down().pointer_up()
            actions.perform()

        tap("ShowSteps")
        p.wait(lambda d: "fld" in p.value("Memo1"))
        tap("ShowExact")
        p.wait(lambda d: p.el("exactline").text.startswith("Shown 0.3; stored 0.30000000000000004440892"))
        # The anatomy's button, then the steps' again.
        tap("ShowAnatomy")
        p.wait(lambda d: "3FD3333333333334" in p.value("Memo1") and "fld" not in p.value("Memo1"))
        tap("ShowSteps")
        p.wait(lambda d: "fld" in p.value("Memo1"))

        def long_press(id_):
            actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            actions.pointer_action.move_to(p.el(id_)).pointer_down().pause(1).pointer_up()
            actions.perform()
            p.wait(lambda d: p.el("menu").is_displayed())

        # A long press on the result field opens its menu: its entries show the anatomy, then
        # the steps again.
        long_press("Edit3")
        p.el("MenuAnatomy").click()
        p.wait(lambda d: "3FD3333333333334" in p.value("Memo1") and "fld" not in p.value("Memo1"))
        long_press("Edit3")
        p.el("MenuSteps").click()
        p.wait(lambda d: "fld" in p.value("Memo1"))

    def test_generator_shared_by_marquee_and_random_row(self):
        p = self.page("?seed=12345")
        # The marquee draws its red at every new line, 32 ticks apart; the row draws after it.
        marquee = "var m = document.getElementById('marquee'); return [m.dataset.lines, m.dataset.color]"
        p.wait(lambda d: d.execute_script(marquee)[0] is not None, timeout=15)
        p.press(17)
        lines, color = self.driver.execute_script(marquee)
        want = batch([{"seed": 12345}] + [{"draw": "int", "n": 256}] * int(lines) + [{"run": 17}])
        self.assertEqual(color, f"rgb({want[-2]['value']},0,0)")
        p.wait(lambda d: p.value("Edit1") == want[-1]["text"])

    def test_text_sets_changed_and_missing_files(self):
        p = self.page("?lang=cs")
        self.assertEqual(p.value("Memo2"), decoded(os.path.join(ROOT, "texts/uvodTesmira.txt")))
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), "cs")
        # A teacher's text in windows-1252, without a mark, read as the desktop reads it.
        texts = os.path.join(self.site, "texts", "en")
        with open(os.path.join(texts, "soucet.txt"), "wb") as f:
            f.write(b"Caf\xe9 + cr\xe8me\r\nline two")
        p = self.page()
        p.press(1)
        p.wait(lambda d: p.value("Memo1") == "Café + crème\nline two")
        os.remove(os.path.join(texts, "rozdil.txt"))
        p.press(2)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.dialog_text(),
                         'Cannot open file "/texts/en/rozdil.txt". No such file or directory.')
        p.close_dialog()
        self.assertEqual(p.value("Edit3"), "0")  # the result stays; only the file is missing
        shutil.copy(os.path.join(ROOT, "texts/en/rozdil.txt"), texts)
        shutil.copy(os.path.join(ROOT, "texts/en/soucet.txt"), texts)

    def test_from_a_folder(self):
        p = Page(self.driver, "file://" + os.path.join(self.site, "index.html"))
        self.assertTrue(p.el("textsource").is_displayed())
        self.assertEqual(p.value("Memo2"), decoded(os.path.join(ROOT, "texts/en/uvodTesmira.txt")))
        p.press(4)
        p.wait(lambda d: p.value("Memo1") == decoded(os.path.join(ROOT, "texts/en/podil.txt")))
        own = tempfile.mkdtemp(prefix="tesmira-own-texts-")
        with open(os.path.join(own, "uvodTesmira.txt"), "w", encoding="utf-8") as f:
            f.write("Naše vlastní úvodní slovo")
        p.el("FolderInput").send_keys(own)
        p.wait(lambda d: p.value("Memo2") == "Naše vlastní úvodní slovo")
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
        p.wait(lambda d: p.value("Edit3") == "1")
        self.assertEqual(p.axe(), [], "after a result")
        p.type("Edit2", "0")
        p.press(4)
        p.wait(lambda d: p.dialog_text() is not None)
        self.assertEqual(p.axe(), [], "with the dialog")
        p.close_dialog()
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                self.assertTrue(url.startswith(self.server.url) or url.startswith("data:"), url)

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
        p.wait(lambda d: p.value("Memo1") == decoded(os.path.join(ROOT, "texts/en/podil.txt")))
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])

#!/usr/bin/env python3
"""The page's layout on phones, tablets, laptops, zoomed screens and projectors, and its panels
under a wheel and a finger, in headless Chromium's mobile emulation.

    layout_test.py SITE CALC AXE

The arguments are page_test.py's; its server, browser and page helpers serve here too. Every
box is read as drawn (getBoundingClientRect), the page's scaling included.
"""
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

import page_test
from page_test import CAPTIONS, PANEL, RESULT, X, Y, Page

# Each control the page shows, with its box as drawn, and the screen's and document's sizes.
BOXES = """
const box = e => { const r = e.getBoundingClientRect();
  return {id: e.id, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
          width: r.width, height: r.height, font: parseFloat(getComputedStyle(e).fontSize)}; };
const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
const e = document.documentElement;
return {
  controls: Array.from(document.querySelectorAll(
      '#window .c, #pagebar button, #exactline, #seedline')).filter(shown).map(box),
  window: box(document.getElementById('window')),
  screen: [e.clientWidth, e.clientHeight],
  scroll: [e.scrollWidth, e.scrollHeight, scrollX, scrollY],
  phone: e.classList.contains('phone'),
  canvas: [document.getElementById('marquee').width, document.getElementById('marquee').height],
};
"""

def row_of(caption):
    return next(r for r, c in CAPTIONS.items() if c == caption)


# The screens of the classroom: (width, height, device pixel ratio, mobile with touch).
PHONE, TABLET, SMALL, WIDE = (390, 844, 3, True), (768, 1024, 2, True), (800, 600, 1, False), \
    (1920, 1080, 1, False)


class Layout(page_test.SiteCase):
    def tearDown(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def cdp(self, command, **args):
        return self.driver.execute_cdp_cmd(command, args)

    def screen(self, width, height, dpr, mobile, query="?lang=en"):
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=dpr, mobile=mobile)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=mobile, maxTouchPoints=5)
        p = Page(self.driver, self.server.url + "index.html" + query)
        self.settle()
        return p

    def settle(self):
        # Two frames: the fit runs at a frame, and a change of size it causes is observed at
        # the next.
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))")

    def boxes(self):
        self.settle()
        return self.driver.execute_script(BOXES)

    def assertInside(self, b, what=""):
        w, h = b["screen"]
        self.assertLessEqual(b["scroll"][0], w, f"sideways scrolling {what}")
        for c in b["controls"]:
            self.assertEqual(b["scroll"][2], 0, what)
            self.assertGreaterEqual(c["left"], -0.5, f"{c['id']} {what}")
            self.assertGreaterEqual(c["top"] + b["scroll"][3], -0.5, f"{c['id']} {what}")
            self.assertLessEqual(c["right"], w + 0.5, f"{c['id']} {what}")
            if not b["phone"]:  # the stacked page scrolls down, as a phone's page does
                self.assertLessEqual(c["bottom"] + b["scroll"][3], h + 0.5, f"{c['id']} {what}")

    def tap(self, x, y, hold=0.05, move=(0, 0)):
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        if move != (0, 0):
            self.cdp("Input.dispatchTouchEvent", type="touchMove",
                     touchPoints=[{"x": x + move[0], "y": y + move[1]}])
        time.sleep(hold)
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def centre(self, id_):
        r = self.driver.execute_script(
            "return document.getElementById(arguments[0]).getBoundingClientRect()", id_)
        return r["left"] + r["width"] / 2, r["top"] + r["height"] / 2

    def compute_and_show_steps(self, p):
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")
        p.el("Memo1").send_keys(Keys.F2)
        p.wait(lambda d: "fld" in p.value(PANEL))

    def test_every_screen_shows_every_control(self):
        for screen in (PHONE, TABLET, SMALL, WIDE):
            with self.subTest(screen=screen):
                width, height, dpr, mobile = screen
                p = self.screen(*screen)
                b = self.boxes()
                self.assertInside(b, "at start")
                self.assertEqual(b["phone"], width < 600)
                targets = [c for c in b["controls"] if c["id"] and not c["id"].startswith("Label")]
                if b["phone"]:
                    # The same controls stacked: the fields and the result, the buttons in
                    # their rows, then the panels; each a finger's size, its text readable.
                    top = {c["id"]: c["top"] for c in b["controls"]}
                    fields = max(top["Edit1"], top["Edit2"], top["Edit3"])
                    buttons = [top[f"Button{i}"] for i in range(1, 20)]
                    self.assertLess(top["Edit1"], top["Edit2"])
                    self.assertLess(top["Edit2"], top["Edit3"])
                    self.assertLess(fields, min(buttons))
                    self.assertEqual(buttons, sorted(buttons))
                    self.assertLess(max(buttons), top["Memo1"])
                    self.assertLess(top["Memo1"], top["Memo2"])
                    for c in targets:
                        self.assertGreaterEqual(min(c["width"], c["height"]), 44, c["id"])
                    for c in b["controls"]:
                        self.assertGreaterEqual(c["font"], 14, c["id"])
                else:
                    # The window, scaled as a whole, its proportions kept.
                    w = b["window"]
                    self.assertAlmostEqual(w["width"] / w["height"], 792 / 566, places=2)
                    # The marquee's canvas holds a pixel for each of the screen's.
                    self.assertEqual(b["canvas"][0], round(w["width"] * dpr))
                if mobile:
                    for c in b["controls"]:
                        if c["id"] in ("ShowSteps", "RepeatRow", "SwitchLanguage", "Projector"):
                            self.assertGreaterEqual(c["height"], 44, c["id"])
                # The exact value's line is a row more, and the page fits again around it.
                p.type(X, "0.1")
                p.type(Y, "0.2")
                p.press(1)
                p.wait(lambda d: p.value(RESULT) == "0.3")
                p.tool("Exact value").click()
                p.wait(lambda d: p.el("exactline").is_displayed())
                self.assertInside(self.boxes(), "with the exact value")
                # The error dialog over the window's middle, inside the screen, its OK a
                # finger's size on a touch screen.
                p.type(X, "0")
                p.press(row_of("1/x"))
                p.wait(lambda d: p.dialog() is not None)
                self.settle()
                d, ok, w = self.driver.execute_script(
                    "const b = id => document.getElementById(id).getBoundingClientRect();"
                    "return [b('dialog'), b('dialog-ok'), b('window')]")
                sw, sh = b["screen"]
                self.assertGreaterEqual(d["left"], 0)
                self.assertGreaterEqual(d["top"], 0)
                self.assertLessEqual(d["right"], sw + 0.5)
                self.assertLessEqual(d["bottom"], sh + 0.5)
                if not b["phone"]:
                    self.assertLessEqual(abs(d["left"] + d["width"] / 2 - (w["left"] + w["width"] / 2)), 1)
                    self.assertLessEqual(abs(d["top"] + d["height"] / 2 - (w["top"] + w["height"] / 2)), 1)
                if mobile:
                    self.assertGreaterEqual(ok["height"], 44)
                p.close_dialog()
                # The repeat's count likewise, its field and both buttons a finger's size.
                p.tool("Repeat…").click()
                p.wait(lambda d: p.dialog() is not None)
                self.settle()
                d, w, *targets = self.driver.execute_script(
                    "const b = id => document.getElementById(id).getBoundingClientRect();"
                    "return ['repeat-dialog', 'window', 'RepeatCount', 'repeat-ok', 'repeat-cancel']"
                    ".map(b)")
                self.assertGreaterEqual(min(d["left"], d["top"]), 0)
                self.assertLessEqual(d["right"], sw + 0.5)
                self.assertLessEqual(d["bottom"], sh + 0.5)
                if not b["phone"]:
                    self.assertLessEqual(abs(d["left"] + d["width"] / 2 - (w["left"] + w["width"] / 2)), 1)
                if mobile:
                    for t in targets:
                        self.assertGreaterEqual(t["height"], 44)
                ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
                p.wait(lambda d: p.dialog() is None)

    def test_zoom_enlarges_the_window(self):
        # A 1366 x 768 laptop at 100, 150 and 200 %: the CSS viewport the zoom leaves, at the
        # zoom's pixel ratio. The window grows on the screen at each step.
        drawn = []
        for width, height, dpr in ((1366, 768, 1), (911, 512, 1.5), (683, 384, 2)):
            self.screen(width, height, dpr, False)
            b = self.boxes()
            self.assertInside(dict(b, phone=True), f"at {dpr * 100:.0f} %")  # it may scroll down
            drawn.append(b["window"]["width"] * dpr)
        self.assertEqual(drawn, sorted(drawn))
        self.assertGreater(drawn[1], drawn[0] * 1.2)
        self.assertGreater(drawn[2], drawn[1] * 1.1)

    def test_the_pages_own_panel(self):
        for screen in (WIDE, SMALL, PHONE):
            with self.subTest(screen=screen):
                self.screen(*screen)
                self.driver.execute_script(
                    "const s = document.getElementById('sidepanel');"
                    "s.textContent = 'A panel of the page'; s.hidden = false;")
                b = self.boxes()
                self.assertInside(b, "with the panel")
                side = self.driver.execute_script(
                    "return document.getElementById('sidepanel').getBoundingClientRect()")
                sw, sh = b["screen"]
                self.assertGreater(side["width"], 100)
                self.assertGreater(side["height"], 40)
                self.assertGreaterEqual(side["left"], -0.5)
                self.assertLessEqual(side["right"], sw + 0.5)
                self.assertLessEqual(side["bottom"], sh + 0.5)  # never below the fold
                self.assertCoversNothing(b, side)

    def assertCoversNothing(self, b, side):
        """The page's panel lies over no control but the window's two panels."""
        for c in b["controls"]:
            if c["id"] in ("Memo1", "Memo2"):
                continue
            overlap = (min(c["right"], side["right"]) > max(c["left"], side["left"]) and
                       min(c["bottom"], side["bottom"]) > max(c["top"], side["top"]))
            self.assertFalse(overlap, f"the panel covers {c['id']}")

    def test_the_bit_editor_is_whole_on_every_screen(self):
        # The 80-bit pattern is the editor at its largest: its cells, its lines and its buttons
        # all on the screen without scrolling the panel, except on a phone, whose stacked page
        # gives it half the screen and lets it scroll.
        for screen in (WIDE, SMALL, PHONE):
            with self.subTest(screen=screen):
                p = self.screen(*screen)
                p.type(X, "0.1")
                p.type(Y, "0.2")
                p.press(1)
                p.wait(lambda d: p.value(RESULT) == "0.3")
                p.el("Memo1").send_keys(Keys.F3)
                p.wait(lambda d: p.tool("Bits").is_enabled())
                p.tool("Bits").click()
                p.wait(lambda d: p.el("sidepanel").is_displayed())
                Select(p.el("BitsFormat")).select_by_value("80-bit")
                p.wait(lambda d: p.el("bits-hex").text == "3FFD999999999999A000")
                b = self.boxes()
                self.assertInside(b, "with the bit editor")
                side, place, first, scroll, client = self.driver.execute_script(
                    "const s = document.getElementById('sidepanel');"
                    "return [s.getBoundingClientRect(), s.className,"
                    " document.querySelector('#bits-cells button').getBoundingClientRect(),"
                    " s.scrollHeight, s.clientHeight]")
                sw, sh = b["screen"]
                self.assertEqual(place, {WIDE: "beside", SMALL: "over", PHONE: ""}[screen])
                self.assertGreaterEqual(side["left"], -0.5)
                self.assertGreaterEqual(side["top"] + b["scroll"][3], -0.5)
                self.assertLessEqual(side["right"], sw + 0.5)
                self.assertLessEqual(side["bottom"], sh + 0.5)
                self.assertCoversNothing(b, side)
                # Its cells start in its upper half, where they are seen at once.
                self.assertLess(first["top"] - side["top"], side["height"] / 2)
                if not b["phone"]:
                    self.assertLessEqual(scroll, client, "the editor scrolls in its panel")
                # Only where it covers the panels does it say how to see them again.
                self.assertEqual(p.el("bits-back").is_displayed(), place == "over")
                p.button("Close").click()
                p.wait(lambda d: not p.el("sidepanel").is_displayed())

    def test_panels_scroll_by_wheel_and_finger(self):
        p = self.screen(*SMALL)
        self.assertEqual(self.driver.execute_script("return arguments[0].className", p.el("Memo1")), "c")
        self.compute_and_show_steps(p)
        top = lambda: self.driver.execute_script("return document.getElementById('Memo1').scrollTop")
        memo = p.el("Memo1")
        # A scroll bar says there is more.
        self.assertTrue(self.driver.execute_script(
            "const m = arguments[0]; return m.scrollHeight > m.clientHeight &&"
            " m.offsetWidth - m.clientWidth > 2", memo))
        # So does a shade at the edge beyond which the text goes on, where a browser hides its
        # scroll bars: below at the top, above at the end (none on a text that fits: below).
        shade = lambda: self.driver.execute_script(
            "return ['more-above', 'more-below'].filter(c => arguments[0].classList.contains(c))", memo)
        self.assertEqual(shade(), ["more-below"])
        x, y = self.centre("Memo1")
        self.cdp("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0, deltaY=200)
        p.wait(lambda d: top() > 0)
        p.wait(lambda d: shade() == ["more-above", "more-below"])
        self.driver.execute_script("arguments[0].scrollTop = arguments[0].scrollHeight", memo)
        p.wait(lambda d: shade() == ["more-above"])
        # A finger's drag up, on the phone's stacked panel.
        p = self.screen(*PHONE)
        self.compute_and_show_steps(p)
        self.driver.execute_script("arguments[0].scrollIntoView()", p.el("Memo1"))
        x, y = self.centre("Memo1")
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        for step in range(1, 11):
            self.cdp("Input.dispatchTouchEvent", type="touchMove",
                     touchPoints=[{"x": x, "y": y - 15 * step}])
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        p.wait(lambda d: top() > 0)
        # A drag is no tap: the panel took no editable focus either.
        self.assertFalse(self.driver.execute_script(
            "const m = document.getElementById('Memo1');"
            "return document.activeElement === m && !m.readOnly"))

    def test_a_tap_raises_no_keyboard_and_a_mouse_still_edits(self):
        p = self.screen(*TABLET)
        for id_ in ("Memo1", "Memo2"):
            x, y = self.centre(id_)
            self.tap(x, y)
            time.sleep(0.1)
            editable = self.driver.execute_script(
                "const m = document.getElementById(arguments[0]);"
                "return document.activeElement === m && !m.readOnly", id_)
            self.assertFalse(editable, id_)
        self.tearDown()
        p = self.screen(1000, 800, 1, False)
        memo = p.el("Memo1")
        ActionChains(self.driver).click(memo).send_keys("XYZ").perform()
        p.wait(lambda d: "XYZ" in p.value(PANEL))

    def test_a_long_press_bears_a_small_movement(self):
        p = self.screen(*TABLET)
        p.type(X, "0.1")
        p.type(Y, "0.2")
        p.press(1)
        p.wait(lambda d: p.value(RESULT) == "0.3")
        for id_ in ("Edit3", "Memo1"):
            x, y = self.centre(id_)
            self.tap(x, y, hold=0.9, move=(5, 3))
            p.wait(lambda d: p.el("menu").is_displayed())
            p.el("MenuSteps").send_keys(Keys.ESCAPE)
            p.wait(lambda d: not p.el("menu").is_displayed())
        # Past ten pixels it is a drag, not a press.
        x, y = self.centre("Edit3")
        self.tap(x, y, hold=0.9, move=(0, 25))
        time.sleep(0.2)
        self.assertFalse(p.el("menu").is_displayed())

    def test_projector_fills_the_screen(self):
        p = self.screen(*WIDE)
        for enter, leave in ((lambda: p.tool("Projector").click(), lambda: p.tool("Projector").click()),
                             (lambda: p.el("Edit1").send_keys(Keys.F11),
                              lambda: p.el("Edit1").send_keys(Keys.ESCAPE))):
            enter()
            self.settle()
            w = self.driver.execute_script(
                "return document.getElementById('window').getBoundingClientRect()")
            sw, sh = self.driver.execute_script(
                "return [document.documentElement.clientWidth, document.documentElement.clientHeight]")
            self.assertGreaterEqual(w["width"], 1.8 * 792)
            self.assertAlmostEqual(w["width"] / w["height"], 792 / 566, places=2)
            self.assertLessEqual(abs(w["left"] + w["width"] / 2 - sw / 2), 1)
            self.assertGreaterEqual(w["top"], -0.5)
            self.assertLessEqual(w["bottom"], sh + 0.5)
            self.assertEqual(self.driver.execute_script(
                "return document.getElementById('marquee').width"), round(w["width"]))
            # It still computes, and the button that leaves the mode is on screen.
            p.type(X, "2")
            p.press(row_of("sqrt(x)"))
            p.wait(lambda d: p.value(RESULT).startswith("1.414"))
            leave()
            self.settle()
            w = self.driver.execute_script(
                "return document.getElementById('window').getBoundingClientRect()")
            self.assertEqual((w["left"], w["top"], w["width"]), (0, 0, 792))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)

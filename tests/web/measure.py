#!/usr/bin/env python3
"""Speed and size of the web page, for docs/performance.md (a measurement, not a test).

    measure.py SITE

In one headless Chromium: the time until the page is ready for a button, beside a floor page
(the same HTML and CSS without the core and its scripts), each the median of 15 loads from a
local server, taking turns; the page both without its worker (a first visit) and through it
(a returning visitor); a press to its result written, the median of 200
presses; the site's size and its WebAssembly's.
"""
import os
import re
import shutil
import statistics
import sys
import tempfile

sys.argv, SITE = sys.argv[:1], sys.argv[1]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test as t  # noqa: E402

folder = tempfile.mkdtemp(prefix="tesmira-measure-")
site = os.path.join(folder, "site")
shutil.copytree(SITE, site)
page = open(os.path.join(site, "index.html"), encoding="utf-8").read()
floor = re.sub(r"<script[^>]*>.*?</script>\n", "", page, flags=re.S).replace(
    "</body>", "<script>addEventListener('load', function () { performance.mark('tesmira-ready'); "
    "document.body.dataset.ready = '1'; });</script>\n</body>")
open(os.path.join(site, "floor.html"), "w", encoding="utf-8").write(floor)
# The floor from an origin of its own, so that the page's worker never serves it, and the page
# twice: as a returning visitor meets it, through its worker, and as on a first visit, from a
# copy without the worker's script. The loads take turns, so that the other work on the machine
# weighs on all alike.
bare = os.path.join(folder, "bare")
shutil.copytree(site, bare)
os.remove(os.path.join(bare, "sw.js"))
server, floor_server, bare_server = t.Server(site), t.Server(site), t.Server(bare)
d = t.browser()
d.set_script_timeout(120)

READY = "return performance.getEntriesByName('tesmira-ready')[0].startTime"


def ready_ms(url):
    d.get(url + "?seed=1")
    t.WebDriverWait(d, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "1")
    return d.execute_script(READY)


floor_times, page_times, bare_times = [], [], []
for _ in range(15):
    floor_times.append(ready_ms(floor_server.url + "floor.html"))
    page_times.append(ready_ms(server.url + "index.html"))
    bare_times.append(ready_ms(bare_server.url + "index.html"))
floor_ms, page_ms = statistics.median(floor_times), statistics.median(page_times)
bare_ms = statistics.median(bare_times)
presses = d.execute_async_script("""
  var done = arguments[0], times = [], b = document.getElementById('Button4');
  function one(i) {
    if (i === 200) return done(times);
    performance.clearMarks('tesmira-result');
    var t0 = performance.now();
    b.click();
    (function wait() {
      var mark = performance.getEntriesByName('tesmira-result')[0];
      if (!mark) return setTimeout(wait, 1);
      times.push(mark.startTime - t0);
      setTimeout(function () { one(i + 1); }, 5);
    })();
  }
  one(0);""")
d.quit()
server.stop()
floor_server.stop()
bare_server.stop()

size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(SITE) for f in fs)
core = os.path.getsize(os.path.join(SITE, "tesmira-core.js"))
wasm = os.path.getsize(os.path.join(SITE, "tesmira-core.wasm"))
folder_core = os.path.getsize(os.path.join(SITE, "folder-core.js"))
print(f"ready: floor {floor_ms:.1f} ms; page without its worker {bare_ms:.1f} ms, "
      f"ratio {bare_ms / floor_ms:.2f}; through its worker {page_ms:.1f} ms, ratio {page_ms / floor_ms:.2f}")
print(f"press to result: median {statistics.median(presses):.3f} ms, max {max(presses):.3f} ms")
print(f"site {size} bytes, tesmira-core.js {core} bytes, WebAssembly {wasm} bytes, "
      f"its copy for file:// (folder-core.js) {folder_core} bytes")
shutil.rmtree(folder, ignore_errors=True)

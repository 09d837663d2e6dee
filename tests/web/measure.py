#!/usr/bin/env python3
"""Speed and size of the web page, for docs/performance.md (a measurement, not a test).

    measure.py SITE [LOADS]

In one headless Chromium, each figure the median of LOADS loads (15 unless given) from local
servers, the loads taking turns so that the machine's other work weighs on all alike:

- the time until the page is ready for a button, without its worker (a first visit) beside the
  floor page (the same HTML and CSS without the core and its scripts);
- the same through the page's worker (a returning visitor) beside the floor page through a
  minimal worker of its own that answers every fetch from the network, like for like;
- when each of the page's files arrived, on either visit (the Performance API's resource
  timings), to show where the start waits;
- a press to its result written, the median of 200 presses;
- the site's size, its WebAssembly's, and what a first visit fetches as a compressing server
  would send it (gzip -9, and brotli at its highest quality through node's zlib).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ARGS = sys.argv[1:]
sys.argv = sys.argv[:1]
SITE = ARGS[0]
LOADS = int(ARGS[1]) if len(ARGS) > 1 else 15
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
# The worker of the floor: every fetch goes to the network, as the browser would send it.
open(os.path.join(site, "floor-sw.js"), "w", encoding="utf-8").write(
    'self.addEventListener("fetch", e => e.respondWith(fetch(e.request)));\n'
    'self.addEventListener("activate", e => e.waitUntil(self.clients.claim()));\n')
# The page as on a first visit: a copy without its worker's script.
bare = os.path.join(folder, "bare")
shutil.copytree(site, bare)
os.remove(os.path.join(bare, "sw.js"))
# Each on an origin of its own (a port of its own), so that no worker serves another's page.
servers = {name: t.Server(path) for name, path in
           (("floor", site), ("floor_sw", site), ("page", site), ("bare", bare))}
urls = {"floor": servers["floor"].url + "floor.html", "floor_sw": servers["floor_sw"].url + "floor.html",
        "page": servers["page"].url + "index.html", "bare": servers["bare"].url + "index.html"}
d = t.browser()
d.set_script_timeout(120)

LOAD = """return [performance.getEntriesByName('tesmira-ready')[0].startTime,
  performance.getEntriesByType('resource').map(function (r) {
    return [r.name.replace(/^[^/]*\\/\\/[^/]*\\//, '').replace(/\\?.*$/, ''), r.responseEnd];
  }), !!navigator.serviceWorker && !!navigator.serviceWorker.controller]"""


def load(name):
    d.get(urls[name] + "?seed=1")
    t.WebDriverWait(d, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "1")
    return d.execute_script(LOAD)


def controlled(name, register=None):
    """Loads the page until its worker controls it (registering the floor's first)."""
    load(name)
    if register:
        d.execute_async_script("var done = arguments[1]; navigator.serviceWorker.register(arguments[0])"
                               ".then(function () { return navigator.serviceWorker.ready; })"
                               ".then(function () { done(); })", register)
    for _ in range(50):
        if load(name)[2]:
            return
    raise SystemExit(f"{name}: the worker never took the page")


controlled("page")
controlled("floor_sw", "floor-sw.js")
load("floor")
load("bare")
ready = {name: [] for name in urls}
arrived = {"page": {}, "bare": {}}
for _ in range(LOADS):
    for name in ("floor", "bare", "floor_sw", "page"):
        ms, resources, _ = load(name)
        ready[name].append(ms)
        for file, end in resources if name in arrived else ():
            arrived[name].setdefault(file, []).append(end)
median = {name: statistics.median(times) for name, times in ready.items()}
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
# What a first visit's page fetches before its worker installs, read once the page has
# settled (the face only the marquee draws comes after the start).
load("bare")
time.sleep(1)
fetched = d.execute_script("return performance.getEntriesByType('resource').map(function (r) {"
                           " return r.name.replace(/^[^/]*\\/\\/[^/]*\\//, '').replace(/\\?.*$/, ''); })")
d.quit()
for s in servers.values():
    s.stop()

print(f"load average: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
print(f"ready (median of {LOADS}): floor {median['floor']:.1f} ms, page without its worker "
      f"{median['bare']:.1f} ms, ratio {median['bare'] / median['floor']:.2f}; floor through a minimal "
      f"worker {median['floor_sw']:.1f} ms, page through its worker {median['page']:.1f} ms, ratio "
      f"{median['page'] / median['floor_sw']:.2f} ({median['page'] / median['floor']:.2f} of the floor "
      "without a worker)")
for name, title in (("bare", "without its worker"), ("page", "through its worker")):
    print(f"files' arrival, {title} (median ms): " + ", ".join(
        f"{f} {statistics.median(v):.1f}" for f, v in sorted(arrived[name].items(),
                                                             key=lambda kv: statistics.median(kv[1]))))
print(f"press to result: median {statistics.median(presses):.3f} ms, max {max(presses):.3f} ms")


def sizes(path):
    raw = open(path, "rb").read()
    brotli = subprocess.run(["node", "-e", "const z = require('zlib'); process.stdout.write(String("
                             "z.brotliCompressSync(require('fs').readFileSync(0), {params: "
                             "{[z.constants.BROTLI_PARAM_QUALITY]: 11}}).length))"],
                            input=raw, capture_output=True)
    gz = zlib.compressobj(9, zlib.DEFLATED, 31)
    return len(raw), len(gz.compress(raw) + gz.flush()), int(brotli.stdout) if brotli.returncode == 0 else None


size = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(SITE) for f in fs)
wasm = os.path.getsize(os.path.join(SITE, "tesmira-core.wasm"))
print(f"site {size} bytes, WebAssembly {wasm} bytes")
# The page's start: the page, what it names, what its start fetches; then the worker's install.
start_files = ["index.html"] + [f for f in dict.fromkeys(fetched) if os.path.isfile(os.path.join(SITE, f))]
print("compressed (bytes: plain, gzip -9, brotli -q 11):")
total = [0, 0, 0]
for f in start_files:
    s = sizes(os.path.join(SITE, f))
    total = [a + (b or 0) for a, b in zip(total, s)]
    print(f"  {f}: {s[0]} {s[1]} {s[2]}")
print(f"  the start's files together: {total[0]} {total[1]} {total[2]}")
# Then the worker's install keeps the rest of the site, all but the two files only a page opened
# from the folder loads.
for top, _, names in os.walk(SITE):
    for n in names:
        f = os.path.relpath(os.path.join(top, n), SITE)
        if f not in start_files and f not in ("folder-core.js", "builtin-texts.js"):
            total = [a + (b or 0) for a, b in zip(total, sizes(os.path.join(SITE, f)))]
print(f"  with the rest the worker keeps, a first visit in all: {total[0]} {total[1]} {total[2]}")
shutil.rmtree(folder, ignore_errors=True)

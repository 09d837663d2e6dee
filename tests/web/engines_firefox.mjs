// The page's table of cases (cases.json) in Firefox ESR, against the native driver.
//
//     node engines_firefox.mjs SITE CALC NODE_MODULES [CASE NAME...]
//
// SITE is the built site folder, CALC a native tesmira-calc on the same unit as the page,
// NODE_MODULES the folder that holds puppeteer-core. The system's firefox-esr is driven over
// WebDriver BiDi, headless; no browser is downloaded. Every case runs in one browser session;
// each failure names its case and its step. The steps mean what they mean in engines_test.py.
//
// Firefox's quirks, met and worked around:
// - As root it starts only with a HOME it can write: it is given a temporary one, and
//   puppeteer a temporary profile.
// - The page's language is the browser's preference intl.accept_languages, set to en-US so
//   that a page without ?lang is English as in the other engines.
// - Over BiDi puppeteer has no accessibility snapshot (it needs CDP), but its aria/ selectors
//   work: they ask the browser's own accessibility tree for a role and a name. Each lookup walks
//   that tree (a press's three lookups made the table's rows four times slower), so a control
//   once found is kept for the rest of its page.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const [site, calc, modules, ...chosen] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(path.dirname(here));
const puppeteer = createRequire(path.join(path.resolve(modules), "noop.js"))("puppeteer-core");
const TIMEOUT = 20000;  // milliseconds a condition may take on a loaded two-core machine

function driverOutput(args, locale = "C") {
  const p = spawnSync(calc, args, { env: { ...process.env, LC_ALL: locale } });
  const strip = (b) => b.toString("utf8").replace(/\n$/, "");
  return { rc: p.status, out: strip(p.stdout), err: strip(p.stderr) };
}

function fileText(p) {
  return fs.readFileSync(path.join(root, p), "utf8").replace(/^\ufeff/, "").replace(/\r\n/g, "\n");
}

// The buttons' captions by row, read from the operations' table as page_test.py reads them.
function captions() {
  const text = fs.readFileSync(path.join(root, "core", "operations.cpp"), "utf8");
  const rows = new Map();
  for (const m of text.matchAll(/\{(\d+), u"([^"]*)", (?:Compute|RandomDraw),/g)) rows.set(Number(m[1]), m[2]);
  return new Map([...rows].sort((a, b) => a[0] - b[0]));
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
  ".css": "text/css", ".wasm": "application/wasm", ".json": "application/json",
  ".webmanifest": "application/manifest+json", ".png": "image/png", ".svg": "image/svg+xml",
  ".txt": "text/plain", ".woff2": "font/woff2", ".ttf": "font/ttf", ".zip": "application/zip" };

// The site on 127.0.0.1, from its folder; nothing outside it is served.
function serve(folder) {
  const top = path.resolve(folder);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(top, path.normalize(name));
    if (!file.startsWith(top + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

class StepFailed extends Error {}

// One case's steps on a page just opened.
class Run {
  constructor(page) {
    this.page = page;
    this.found = new Map();  // each lookup walks the accessibility tree: done once a page
  }

  async wait(what, get, want) {
    const holds = typeof want === "function" ? want : (v) => JSON.stringify(v) === JSON.stringify(want);
    const end = Date.now() + TIMEOUT;
    let seen;
    for (;;) {
      seen = await get();
      if (holds(seen)) return;
      if (Date.now() > end) throw new StepFailed(`${what}: last seen ${JSON.stringify(seen)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A control by its role and accessible name, as the browser's accessibility tree names it.
  async find(role, name, within) {
    const key = JSON.stringify([role, name, within]);
    if (!this.found.has(key)) {
      const scope = within ? await this.page.$(within) : this.page;
      const e = scope && await scope.$(`aria/${name}[role="${role}"]`);
      if (!e) throw new StepFailed(`no ${role} named ${JSON.stringify(name)}`);
      this.found.set(key, e);
    }
    return this.found.get(key);
  }

  field(name) { return this.find("textbox", name); }
  async value(name) { return (await this.field(name)).evaluate((e) => e.value); }

  dialogText() {
    return this.page.evaluate(() => {
      const d = document.querySelector("[role=dialog][open], dialog[open]");
      return d ? document.getElementById(d.getAttribute("aria-describedby")).innerText.trim() : null;
    });
  }

  // ---- the steps, one method each, named by their key ----
  async type([name, text]) {
    await (await this.field(name)).evaluate((e, t) => {
      e.value = t;
      e.dispatchEvent(new Event("input"));
    }, text);
  }

  async press(caption) { await (await this.find("button", caption)).click(); }
  async tool(name) { await (await this.find("button", name, "[role=toolbar]")).click(); }

  async key(a) {
    const [name, field] = typeof a === "string" ? [a, null] : a;
    if (field) await (await this.field(field)).focus();
    await this.page.keyboard.press(name);
  }

  expect_value([f, v]) { return this.wait(`${f} is ${JSON.stringify(v)}`, () => this.value(f), v); }
  expect_file([f, p]) { return this.wait(`${f} is ${p}`, () => this.value(f), fileText(p)); }

  expect_calc([f, args, locale]) {
    return this.wait(`${f} is the driver's ${args.join(" ")}`, () => this.value(f), driverOutput(args, locale).out);
  }

  expect_contains([f, t]) {
    return this.wait(`${f} contains ${JSON.stringify(t)}`, () => this.value(f), (v) => v.includes(t));
  }

  async expect_lacks([f, t]) {
    if ((await this.value(f)).includes(t)) throw new StepFailed(`${f} contains ${JSON.stringify(t)}`);
  }

  expect_attribute([f, a, v]) {
    return this.wait(`${f}'s ${a} is ${JSON.stringify(v)}`,
      async () => (await this.field(f)).evaluate((e, n) => e.getAttribute(n), a), v);
  }

  expect_title(t) { return this.wait(`title is ${JSON.stringify(t)}`, () => this.page.title(), t); }

  expect_lang(l) {
    return this.wait(`language is ${l}`, () => this.page.evaluate(() => document.documentElement.lang), l);
  }

  expect_query(q) {
    return this.wait(`the address's query is ${JSON.stringify(q)}`, () => this.page.evaluate(() => location.search), q);
  }

  expect_said(t) {
    return this.wait(`the page says ${JSON.stringify(t)}`, () => this.page.evaluate(() => document.body.innerText),
      (v) => v.includes(t));
  }

  expect_dialog(t) { return this.wait(`the dialog says ${JSON.stringify(t)}`, () => this.dialogText(), t); }

  async close_dialog() {
    await (await this.find("button", "OK")).press("Enter");
    await this.wait("the dialog closes", () => this.dialogText(), null);
  }

  async expect_focus(caption) {
    const b = await this.find("button", caption);
    await this.wait(`the focus is on ${JSON.stringify(caption)}`,
      () => b.evaluate((e) => e === document.activeElement), true);
  }

  async rows({ pairs, skip = [] }) {
    for (const [x, y] of pairs) {
      for (const [row, caption] of captions()) {
        if (skip.includes(row)) continue;
        const where = `row ${row} with x=${JSON.stringify(x)} y=${JSON.stringify(y)}`;
        await this.type(["Operand x", x]);
        await this.type(["Operand y", y]);
        await this.press(caption);
        const { rc, out, err } = driverOutput(["--separator", ".", String(row), x, y]);
        if (rc === 0) {
          await this.wait(where, async () => [await this.value("Výsledek"), await this.dialogText()], [out, null]);
        } else {
          await this.wait(where, () => this.dialogText(), err);
          await this.close_dialog();
          await this.expect_focus(caption);
        }
      }
    }
  }
}

const STEPS = ["type", "press", "tool", "key", "expect_value", "expect_file", "expect_calc",
  "expect_contains", "expect_lacks", "expect_attribute", "expect_title", "expect_lang",
  "expect_query", "expect_said", "expect_dialog", "close_dialog", "expect_focus", "rows"];

// The case's failure, naming its step, or null.
async function runCase(page, base, c) {
  const query = c.query || "";
  try {
    await page.goto(base + "index.html" + query);
    await new Run(page).wait("the page is ready", () => page.evaluate(() => document.body.dataset.ready), "1");
  } catch (e) {
    return `opening ${JSON.stringify(query)}: ${e.message}`;
  }
  const run = new Run(page);
  for (const [i, step] of c.steps.entries()) {
    const said = `step ${i + 1} ${JSON.stringify(step)}`;
    if (Object.keys(step).length !== 1) return `${said}: a step is an object of one key`;
    const [kind, arg] = Object.entries(step)[0];
    if (!STEPS.includes(kind)) return `${said}: no such step`;
    try {
      await run[kind](arg);
    } catch (e) {
      return `${said}: ${e instanceof StepFailed ? "" : e.name + ": "}${e.message}`;
    }
  }
  return null;
}

async function main() {
  let cases = JSON.parse(fs.readFileSync(path.join(here, "cases.json"), "utf8")).cases;
  const unknown = chosen.filter((n) => !cases.some((c) => c.name === n));
  if (unknown.length) {
    console.error(`no such case: ${unknown.join(", ")}`);
    return 2;
  }
  if (chosen.length) cases = cases.filter((c) => chosen.includes(c.name));
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "tesmira-firefox-home-"));
  const started = Date.now();
  const seconds = (t) => ((Date.now() - t) / 1000).toFixed(1);
  const browser = await puppeteer.launch({
    browser: "firefox", protocol: "webDriverBiDi", executablePath: "/usr/bin/firefox-esr",
    headless: true, defaultViewport: { width: 1000, height: 800 },
    env: { ...process.env, HOME: home },
    extraPrefsFirefox: { "intl.accept_languages": "en-US" },
  });
  let failures = 0;
  try {
    console.log(`firefox: ${await browser.version()} started in ${seconds(started)} s`);
    const page = await browser.newPage();
    for (const c of cases) {
      const t = Date.now();
      const failure = await runCase(page, base, c);
      if (failure) failures++;
      console.log(failure ? `FAIL firefox: case ${JSON.stringify(c.name)}, ${failure} (${seconds(t)} s)`
        : `ok   firefox: case ${JSON.stringify(c.name)} (${seconds(t)} s)`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
  console.log(`firefox: ${cases.length - failures} of ${cases.length} cases passed in ${seconds(started)} s`);
  return failures ? 1 : 0;
}

process.exitCode = await main();

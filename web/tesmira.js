// The page's behaviour. Every number, step, dialog text and draw comes from the core through
// one request function, and every text file's decoding from its decoder; this script only
// moves texts between the core, the files and the page.
(function () {
  "use strict";

  var params = new URLSearchParams(location.search);
  var browserLang = (navigator.languages && navigator.languages[0]) || navigator.language || "en";
  var lang = params.get("lang") === "cs" || params.get("lang") === "en" ? params.get("lang")
    : (/^cs\b/i.test(browserLang) ? "cs" : "en");
  // The other language is named in its own words; the page's own controls take theirs from the
  // catalog, written into the page by its generator in both languages (PAGE_WORDS below).
  var WORDS = {
    // Said when the core could not start or stopped, so not from the core's catalog.
    cs: { other: "English", otherLang: "en", noFile: "No such file or directory",
          failed: "Kalkulačku se nepodařilo spustit: ",
          stopped: "Kalkulačka se zastavila, stránku je třeba načíst znovu: ",
          noGlue: "prohlížeč nespustil skript tesmira-core.js",
          twoBuilds: "soubory tesmira-core.js a tesmira-core.wasm jsou ze dvou různých sestavení",
          noWasm: "prohlížeč nepřeložil jádro ve WebAssembly (",
          badSeed: " není platné semínko (celé číslo od 0 do 4294967295); čísla se losují náhodně." },
    en: { other: "Česky", otherLang: "cs", noFile: "No such file or directory",
          failed: "The calculator could not start: ",
          stopped: "The calculator stopped and the page must be reloaded: ",
          noGlue: "the browser has not run the script tesmira-core.js",
          twoBuilds: "tesmira-core.js and tesmira-core.wasm are of two different builds",
          noWasm: "the browser did not compile the WebAssembly core (",
          badSeed: " is not a valid seed (a whole number from 0 to 4294967295); the draws are random." }
  };
  var PAGE_WORDS = JSON.parse(document.getElementById("pagebar").dataset.words);
  function wordsOf(l) {
    var all = {}, key;
    for (key in WORDS[l]) all[key] = WORDS[l][key];
    for (key in PAGE_WORDS[l]) all[key] = PAGE_WORDS[l][key];
    return all;
  }
  var words = wordsOf(lang);

  // The page's language decides its number format, as its lessons tell the pupil what to type.
  function separatorOf(l) { return l === "cs" ? "," : "."; }
  var sep = separatorOf(lang);

  var $ = function (id) { return document.getElementById(id); };
  var win = $("window");
  var core = null;  // set once the core is ready: its request function and its text decoder
  // A call that traps leaves the module in no state to answer another: the page says so rather
  // than go quietly dead.
  function guarded(call) {
    try {
      return call();
    } catch (e) {
      if (e instanceof WebAssembly.RuntimeError) {
        var dead = function () { throw e; };
        core = { request: dead, decodeText: dead };
        sayFailure(words.stopped, e);
      }
      throw e;
    }
  }
  function ask(obj) {
    return guarded(function () { return JSON.parse(core.request(JSON.stringify(obj))); });
  }
  // A text file's bytes as the panel shows them, by the desktop's rules, which the core keeps.
  function decodeText(bytes) {
    return guarded(function () { return core.decodeText(bytes); });
  }
  function sayFailure(lead, e) {
    var line = $("startline");
    var why = e && e.message ? e.message : String(e);
    if (e && e.code === "glue") why = words.noGlue;
    else if (e && e.code === "builds") why = words.twoBuilds;
    else if (e instanceof WebAssembly.CompileError || e instanceof WebAssembly.LinkError)
      why = words.noWasm + why + ")";
    line.textContent = lead + why;
    line.style.animation = "none";
    line.hidden = false;
  }
  $("startline").hidden = true;  // the scripts run; it speaks again only if the core fails

  // ---- The texts: files beside the page, a chosen folder, or the built-in copies. ----
  var fromFolder = location.protocol === "file:";
  // A folder chosen by the file input (its files), or by the directory picker (its handle,
  // which the browser lets the page keep for the next visit).
  var chosenFiles = null, chosenDir = null, chosenName = "";
  var canKeepFolder = typeof window.showDirectoryPicker === "function" && "indexedDB" in window;
  var folderLine = "builtin", waitingDir = null;
  var builtinTexts = null;  // loaded at the first read from the folder, never when served

  // A classic script of the folder, loaded on demand (from file:// the browser runs scripts but
  // reads no files); the core's start uses it too.
  function loadScript(src) {
    return new Promise(function (done, fail) {
      var s = document.createElement("script");
      s.src = src;
      s.onload = done;
      s.onerror = function () { fail(new Error("cannot load " + src)); };
      document.head.appendChild(s);
    });
  }

  function builtinSet() {
    if (!builtinTexts) {
      builtinTexts = loadScript("builtin-texts.js").then(function () { return TesmiraBuiltinTexts; });
    }
    return builtinTexts;
  }

  function bytesOfBase64(text) {
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function textFolder() { return lang === "cs" ? "texts/" : "texts/en/"; }

  // The desktop's bound on a text (kTextCapacity in web/web_request.h); the core words the
  // refusal.
  var TEXT_CAPACITY = 16 * 1024 * 1024;

  // A served text's bytes, refused past the bound: by its stated length before reading, and
  // in any case by counting what arrives (a compressed or chunked answer states none), so that
  // no more than the bound is ever held.
  function cappedBytes(response) {
    var stated = Number(response.headers.get("Content-Length"));
    if (stated > TEXT_CAPACITY || !response.body) {
      if (response.body) response.body.cancel();
      return stated > TEXT_CAPACITY ? Promise.reject(fileError({ refused: "text" }))
        : response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    }
    var reader = response.body.getReader(), parts = [], total = 0;
    function more() {
      return reader.read().then(function (step) {
        if (step.done) {
          var bytes = new Uint8Array(total), at = 0;
          parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
          return bytes;
        }
        total += step.value.length;
        if (total > TEXT_CAPACITY) {
          reader.cancel();
          throw fileError({ refused: "text" });
        }
        parts.push(step.value);
        return more();
      });
    }
    return more();
  }

  // Resolves to the file's bytes, or rejects with the dialog's text; read while the core may
  // still be starting.
  function readBytes(name) {
    if (chosenFiles) {
      var file = chosenFiles[name];
      if (!file) return Promise.reject(openError(chosenName + "/" + name));
      if (file.size > TEXT_CAPACITY) return Promise.reject(fileError({ refused: "text" }));
      return file.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    }
    if (chosenDir) {
      return chosenDir.getFileHandle(name).then(function (h) { return h.getFile(); }).then(function (file) {
        if (file.size > TEXT_CAPACITY) throw fileError({ refused: "text" });
        return file.arrayBuffer().then(function (b) { return new Uint8Array(b); });
      }, function () { throw openError(chosenName + "/" + name); });
    }
    if (fromFolder) {
      return builtinSet().then(function (sets) {
        var set = sets[lang];
        if (!Object.prototype.hasOwnProperty.call(set, name)) throw openError(name);
        return bytesOfBase64(set[name]);
      }, function () { throw openError(name); });
    }
    var url = new URL(textFolder() + encodeURIComponent(name), location.href);
    return fetch(url, { cache: "no-cache" }).then(function (r) {
      if (!r.ok) throw openError(decodeURIComponent(url.pathname));
      return cappedBytes(r);
    }, function () { throw openError(decodeURIComponent(url.pathname)); });
  }

  // A file's dialog, worded by the core, or once it is there if it is still starting.
  function fileError(question) {
    return core ? { dialog: ask(question).dialog } : { later: question };
  }
  function openError(path) {
    return fileError({ open_error: path, reason: words.noFile });
  }

  // A textarea keeps LF for CR LF, so the panel's text is compared in that form: a text equal
  // to the panel's is not set again, and the caret, selection and scroll stay. A new text
  // shows from its top; the scroll is put back only in a panel that has been scrolled, since
  // setting it makes the browser lay the page out there and then.
  var scrolled = {};
  ["Memo1", "Memo2"].forEach(function (id) {
    $(id).addEventListener("scroll", function () { scrolled[id] = true; }, { passive: true });
  });
  // Each panel is marked with the language of the text it shows, for a screen reader; a table
  // is marked for its fixed-width face.
  function setPanel(memo, text, textLang, table) {
    memo.lang = textLang || lang;
    memo.classList.toggle("table", !!table);
    var shown = text.replace(/\r\n/g, "\n");
    if (memo.value === shown) return;
    memo.value = shown;
    if (scrolled[memo.id]) {
      memo.scrollTop = 0;
      scrolled[memo.id] = false;
    }
    memo.setSelectionRange(0, 0);
    TesmiraLayout.panelChanged(memo);
  }

  function loadPanel(memo, name) {
    return readBytes(name).then(function (bytes) { setPanel(memo, decodeText(bytes)); });
  }

  // ---- The error dialog: modal, "tesmira", OK; the focus returns where it was. ----
  var dialog = $("dialog"), dialogQueue = Promise.resolve();
  function showDialog(text) {
    dialogQueue = dialogQueue.then(function () {
      return new Promise(function (done) {
        var back = document.activeElement;
        $("dialog-text").textContent = text;
        dialog.addEventListener("close", function closed() {
          dialog.removeEventListener("close", closed);
          if (back && back.focus) back.focus();
          done();
        });
        dialog.showModal();
        $("dialog-ok").focus();
      });
    });
    return dialogQueue;
  }
  $("dialog-ok").addEventListener("click", function () { dialog.close(); });

  // ---- The rows. ----
  var lastFile = null, exactField = null, exactText = "";
  // What a link to the page's state carries: the last press's row and operands, and the view.
  var lastPress = null, view = "explanation";
  var work;  // presses run in order, each with its file read, after the start (set below)

  function setExact(field, text) {
    if (exactField && exactField !== field) exactField.removeAttribute("title");
    exactField = field;
    exactText = field ? text : "";
    if (field) field.title = text;
    $("ShowExact").disabled = !field;
    $("exactline").hidden = true;
  }
  ["Edit1", "Edit3"].forEach(function (id) {
    $(id).addEventListener("input", function () { if (exactField === $(id)) setExact(null, ""); });
  });

  // The desktop's bound on a field (kFieldCapacity in web/web_request.h): an edit that would
  // make a field longer, typed, pasted or dropped, is undone whole and said, as the desktop's
  // field does; a browser's maxlength would cut a paste short without a word.
  var FIELD_CAPACITY = 65536;
  ["Edit1", "Edit2", "Edit3"].forEach(function (id) {
    var field = $(id), kept = field.value, from = 0, to = 0;
    field.addEventListener("beforeinput", function () {
      kept = field.value;  // the page may have written the field since
      from = field.selectionStart;
      to = field.selectionEnd;
    });
    field.addEventListener("input", function (e) {
      if (field.value.length <= FIELD_CAPACITY) {
        kept = field.value;
        return;
      }
      e.stopImmediatePropagation();
      field.value = kept;
      field.setSelectionRange(Math.min(from, kept.length), Math.min(to, kept.length));
      queue(function () { return showDialog(ask({ refused: "field" }).dialog); });
    });
  });

  // A lone surrogate cannot travel in the request's UTF-8; it goes as the desktop's dialog
  // shows it, a visible code point, and leaves the operand just as invalid.
  function wellFormed(text) {
    if (!/[\uD800-\uDFFF]/.test(text)) return text;
    var out = "";
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i), d = text.charCodeAt(i + 1);
      if (c >= 0xD800 && c <= 0xDBFF && d >= 0xDC00 && d <= 0xDFFF) {
        out += text.substr(i++, 2);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        out += "\u27E8U+" + c.toString(16).toUpperCase() + "\u27E9";
      } else {
        out += text[i];
      }
    }
    return out;
  }

  // What a press and a repeat leave alike: the row and the texts it ran on, the count of a
  // repeat (null for a press), the panel back at the explanation, and the entries that follow.
  function computed(row, x, y, n, answer) {
    lastPress = { row: row, x: x, y: y };
    lastRepeat = n;
    view = "explanation";
    setBitsOpenable();
    followAddress();
    $("ShowSteps").disabled = false;
    $("ShowAnatomy").disabled = false;
    lastFile = answer.file;
    setCarry(!answer.error);
    setRepeatable();
  }

  // The operands are the fields' texts when the button was pressed, however long the press
  // then waits for the core or a file.
  function press(row, x, y) {
    var answer = ask({ press: row, x: wellFormed(x), y: wellFormed(y), sep: sep });
    computed(row, x, y, null, answer);
    if (answer.error) return showDialog(answer.dialog || answer.message);
    var field = answer.target === "x" ? $("Edit1") : $("Edit3");
    field.value = answer.text;
    performance.mark("tesmira-result");  // for the speed measurements
    setExact(field, answer.exact);
    $("status").textContent = "";
    $("status").textContent = answer.text;
    return loadPanel($("Memo1"), answer.file).catch(function (e) { return showDialog(e.dialog); });
  }

  // F2 shows the steps, F3 the anatomy; the key of what is shown gives the explanation back.
  // The core keeps what the panel shows; the page reads the file or shows the text.
  function toggle(what) {
    if (!lastFile) return Promise.resolve();
    var answer = ask({ panel: what });
    if (answer.shows) {
      view = answer.shows;
      followAddress();
    }
    setBitsOpenable();
    if (answer.shows === "explanation")
      return loadPanel($("Memo1"), answer.file).catch(function (e) { return showDialog(e.dialog); });
    if (answer.shows) setPanel($("Memo1"), answer.text);
    return Promise.resolve();
  }
  function toggleSteps() { return toggle("steps"); }
  function toggleAnatomy() { return toggle("anatomy"); }

  // "Result to x": the double the last press wrote goes into x as the shortest text that reads
  // back as exactly that double, so that the next press goes on from the stored value, not from
  // the rounded digits on show. The field just holds the text, as if typed: its tooltip and
  // bound follow, and a press reads it as always.
  function setCarry(can) {
    $("CarryResult").disabled = !can;
    $("MenuCarry").disabled = !can;
  }
  function carry() {
    if ($("CarryResult").disabled) return Promise.resolve();
    var answer = ask({ carry: true, sep: sep });
    if (answer.error) return Promise.resolve();
    var field = $("Edit1");
    field.value = answer.text;
    field.dispatchEvent(new Event("input"));
    $("status").textContent = "";
    $("status").textContent = answer.text;
    return Promise.resolve();
  }


  // ---- The bit editor, in the page's own panel, opened from the anatomy: a pattern of one of
  // the formats as cells, each a toggle; the core decodes each pattern, so that the value,
  // its exact decimal and its neighbours are the anatomy's. ----
  var side = $("sidepanel"), cells = $("bits-cells");
  var bits = null;   // the core's answer for the pattern shown
  var bitsBack = null;  // where the focus goes back when the editor closes
  var focusedBit = 0;   // the cell of the roving tabindex, counted from the left
  function setBitsOpenable() {
    var can = !!lastPress && view === "anatomy";
    $("ShowBits").disabled = !can;
    $("MenuBits").disabled = !can;
  }
  function bitsOfHex(hex) {
    var out = "";
    for (var i = 0; i < hex.length; i++) out += ("000" + parseInt(hex[i], 16).toString(2)).slice(-4);
    return out;
  }
  function hexOfBits(b) {
    var out = "";
    for (var i = 0; i < b.length; i += 4) out += parseInt(b.substr(i, 4), 2).toString(16).toUpperCase();
    return out;
  }
  function partOf(i) {  // the cell counted from the left: sign, exponent or significand
    return i === 0 ? "s" : i <= bits.exponent_bits ? "e" : "m";
  }
  function partName(part) {
    return part === "s" ? words.sign : part === "e" ? words.exponent : words.significand;
  }
  function cellName(i, value) {
    return words.bit + " " + (bits.bits - 1 - i) + ", " + partName(partOf(i)) + ", " + value;
  }
  // The cells are made again for a new format and relabelled for a new language; a flip only
  // changes the cells' states, so that the focus stays where it is.
  function buildCells() {
    cells.textContent = "";
    cells.dataset.format = bits.format;
    var groups = { s: null, e: null, m: null }, four = null;
    for (var i = 0; i < bits.bits; i++) {
      var part = partOf(i);
      if (!groups[part]) {
        var g = document.createElement("div"), label = document.createElement("span");
        g.className = "part";
        label.className = "part-label";
        label.setAttribute("aria-hidden", "true");
        label.textContent = partName(part);
        g.appendChild(label);
        groups[part] = document.createElement("div");
        groups[part].className = "cells";
        g.appendChild(groups[part]);
        cells.appendChild(g);
        four = null;
      }
      // In fours from the right of each field, as its hexadecimal digits are read.
      var fromRight = part === "m" ? bits.bits - 1 - i : part === "e" ? bits.exponent_bits - i : 0;
      if (!four || fromRight % 4 === 3) {
        four = document.createElement("span");
        four.className = "four";
        groups[part].appendChild(four);
      }
      var b = document.createElement("button");
      b.type = "button";
      b.className = "bit " + part;
      b.dataset.index = String(i);
      four.appendChild(b);
    }
  }
  function showBits(answer) {
    if (answer.error) return;
    var rebuild = !bits || bits.format !== answer.format;
    bits = answer;
    if (rebuild) buildCells();
    var pattern = bitsOfHex(bits.hex), list = cells.querySelectorAll("button.bit");
    if (focusedBit >= list.length) focusedBit = 0;
    for (var i = 0; i < list.length; i++) {
      list[i].textContent = pattern[i];
      list[i].setAttribute("aria-pressed", pattern[i] === "1" ? "true" : "false");
      list[i].setAttribute("aria-label", cellName(i, pattern[i]));
      list[i].tabIndex = i === focusedBit ? 0 : -1;
    }
    $("BitsFormat").value = bits.format;
    $("bits-hex").textContent = bits.hex;
    $("bits-fields").textContent = words.sign + " " + bits.sign + ", " + words.exponent + " " +
      bits.exponent + ", " + words.significand + " " + bits.significand;
    $("bits-value").textContent = words.value + valueText(bits.exact, bits) + " (" + words[bits["class"]] + ")";
    $("bits-full").hidden = !bits.exact_full;
    $("bits-full-text").textContent = bits.exact_full || "";
    $("bits-up-value").textContent = neighbourText(bits.next_up);
    $("bits-down-value").textContent = neighbourText(bits.next_down);
    $("BitsUp").disabled = bits.next_up.hex === bits.hex;
    $("BitsDown").disabled = bits.next_down.hex === bits.hex;
    $("BitsUse").disabled = bits.carry === null;
    $("bits-said").textContent = bits["class"] === "nan" || bits["class"] === "infinity" ? words.notUsable
      : bits.carry === null ? words.pastDouble
      : !bits.carry_exact ? words.notDouble + bits.carry : "";
  }
  // An infinity or a NaN has no exact value: its class says what it is.
  function valueText(exact, of) {
    if (exact !== null) return exact;
    if (of["class"] === "nan") return words.nan;
    return (of.sign ? "-" : "+") + words.infinity;
  }
  function neighbourText(n) {
    if (n.exact !== null) return n.exact;
    var b = bitsOfHex(n.hex), ones = b.slice(1, 1 + bits.exponent_bits).indexOf("0") < 0;
    var m = b.slice(1 + bits.exponent_bits);
    if (bits.format === "80-bit") m = m.slice(1);
    if (ones && m.indexOf("1") < 0) return (b[0] === "1" ? "-" : "+") + words.infinity;
    return words.nan;
  }
  function askBits(question) {
    return ask({ bits: question, sep: sep });
  }
  function setPattern(hex) {
    showBits(askBits({ format: bits.format, hex: hex }));
  }
  function openBits() {
    if ($("ShowBits").disabled) return;
    bitsBack = document.activeElement;
    var answer = askBits({ format: "binary64", last: true });
    // A press that failed stored no result: the editor starts from zero.
    if (answer.error) answer = askBits({ format: "binary64", hex: "0000000000000000" });
    bits = null;
    focusedBit = 0;
    showBits(answer);
    side.hidden = false;
    $("ShowBits").setAttribute("aria-expanded", "true");
    cells.querySelector("button.bit").focus();
  }
  function closeBits() {
    if (side.hidden) return;
    side.hidden = true;
    $("ShowBits").setAttribute("aria-expanded", "false");
    // Back where it came from, unless that is the menu, closed since, or a button disabled.
    var back = bitsBack && bitsBack.isConnected && !bitsBack.disabled && !menu.contains(bitsBack)
      ? bitsBack : $("ShowBits");
    if (back.disabled) back = $("Memo1");
    back.focus();
    bitsBack = null;
  }
  cells.addEventListener("click", function (e) {
    var b = e.target.closest("button.bit");
    if (!b || !bits) return;
    var i = Number(b.dataset.index), pattern = bitsOfHex(bits.hex).split("");
    pattern[i] = pattern[i] === "1" ? "0" : "1";
    focusedBit = i;
    setPattern(hexOfBits(pattern.join("")));
    b.focus();
  });
  cells.addEventListener("keydown", function (e) {
    var b = e.target.closest("button.bit");
    if (!b) return;
    var list = cells.querySelectorAll("button.bit"), i = Number(b.dataset.index), to = i;
    if (e.key === "ArrowLeft" || e.key === "ArrowUp") to = Math.max(0, i - 1);
    else if (e.key === "ArrowRight" || e.key === "ArrowDown") to = Math.min(list.length - 1, i + 1);
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = list.length - 1;
    else return;
    e.preventDefault();
    list[i].tabIndex = -1;
    list[to].tabIndex = 0;
    focusedBit = to;
    list[to].focus();
  });
  function step(up) {
    var n = up ? bits.next_up : bits.next_down;
    if (n.hex !== bits.hex) setPattern(n.hex);
  }
  side.addEventListener("keydown", function (e) {
    if (e.key === "PageUp" || e.key === "PageDown") {
      e.preventDefault();
      if (bits) step(e.key === "PageUp");
    } else if (e.key === "Escape") {
      e.preventDefault();
      closeBits();
    }
  });
  $("BitsUp").addEventListener("click", function () { step(true); });
  $("BitsDown").addEventListener("click", function () { step(false); });
  $("BitsFormat").addEventListener("change", function () {
    showBits(askBits({ format: bits.format, hex: bits.hex, into: $("BitsFormat").value }));
  });
  $("BitsClose").addEventListener("click", closeBits);
  $("BitsUse").addEventListener("click", function () {
    if (!bits || bits.carry === null) return;
    var field = $("Edit1");
    field.value = bits.carry;
    field.dispatchEvent(new Event("input"));
    $("status").textContent = "";
    $("status").textContent = bits.carry;
  });
  $("ShowBits").addEventListener("click", function () { queue(function () { openBits(); }); });
  $("MenuBits").addEventListener("click", function () { closeMenu(); queue(function () { openBits(); }); });
  // The editor's words in the page's language, and its numbers in its separator.
  function nameBits() {
    $("ShowBits").textContent = words.bits;
    $("MenuBits").textContent = words.bits;
    $("bits-title").textContent = words.bitsTitle;
    $("BitsClose").textContent = words.close;
    $("bits-format-label").textContent = words.bitsFormat;
    $("bits-hint").textContent = words.bitsHint;
    $("bits-back").textContent = words.bitsBack;
    $("bits-full-summary").textContent = words.allDigits;
    $("BitsUp").textContent = words.nextUp;
    $("BitsDown").textContent = words.nextDown;
    $("BitsUse").textContent = words.useAsX;
    if (bits && core) {
      var shown = bits;
      bits = null;
      showBits(askBits({ format: shown.format, hex: shown.hex }));
    }
  }

  // ---- "Repeat…": the row of the last press, run N times, each step on the stored result of
  // the one before, from the fields as they stand; the panel shows the run's table. ----
  var MAX_REPEAT = 100000;  // kMaxRepeat of the core, which checks the count again
  var repeatDialog = $("repeat-dialog"), repeatBack = null, repeatCount = "10";
  var lastRepeat = null;  // the count of the repeat the panel's view is of, for the links
  function setRepeatable() {
    $("RepeatRow").disabled = !lastPress;
    $("MenuRepeat").disabled = !lastPress;
  }
  function anyDialogOpen() { return dialog.open || repeatDialog.open; }
  function openRepeat() {
    if (!lastPress || anyDialogOpen()) return;
    // The draw makes no chain: said at once, as the window says it.
    if (lastPress.row === 17) {
      queue(function () { return showDialog(words.repeatRefused); });
      return;
    }
    repeatBack = document.activeElement;
    $("RepeatCount").value = repeatCount;
    $("repeat-said").textContent = "";
    repeatDialog.showModal();
    $("RepeatCount").focus();
    $("RepeatCount").select();
  }
  repeatDialog.addEventListener("close", function () {
    if (repeatBack && repeatBack.focus) repeatBack.focus();
    repeatBack = null;
  });
  // Enter in the field submits, as OK does; Esc is the dialog's cancel, as Cancel is.
  $("repeat-form").addEventListener("submit", function (e) {
    e.preventDefault();
    var text = $("RepeatCount").value.trim(), n = /^\d{1,6}$/.test(text) ? Number(text) : 0;
    if (n < 1 || n > MAX_REPEAT) {
      $("repeat-said").textContent = "";
      $("repeat-said").textContent = words.repeatBadCount;
      $("RepeatCount").focus();
      return;
    }
    repeatCount = String(n);
    var x = $("Edit1").value, y = $("Edit2").value;
    repeatDialog.close();
    queue(function () { return repeat(lastPress.row, n, x, y); });
  });
  $("repeat-cancel").addEventListener("click", function () { repeatDialog.close(); });

  // The run as a press shows its one step: the table in the panel, x of the last step (of the
  // failing one) in x, its result in the result field, then the error of the step that failed.
  function repeat(row, n, x, y) {
    var answer = ask({ repeat: n, row: row, x: wellFormed(x), y: wellFormed(y), sep: sep });
    if (answer.refused) return showDialog(answer.refused);
    computed(row, x, y, n, answer);
    $("Edit1").value = answer.x;
    $("Edit1").dispatchEvent(new Event("input"));
    $("Edit3").value = answer.result;
    setExact(answer.error ? null : $("Edit3"), answer.exact || "");
    setPanel($("Memo1"), answer.table, lang, true);
    performance.mark("tesmira-repeat");  // for the speed measurements
    $("status").textContent = "";
    $("status").textContent = answer.error ? "" : answer.result;
    if (answer.error) return showDialog(answer.dialog || answer.message);
    return Promise.resolve();
  }

  function queue(task) {
    work = work.then(task).catch(function (e) { console.error(e); });
    return work;
  }

  // ---- The context menu of the result field and the explanation panel, also by long press. ----
  var menu = $("menu"), menuBack = null;
  function openMenu(x, y, from) {
    if ($("ShowSteps").disabled) return false;
    menuBack = from;
    menu.style.left = x + "px";
    menu.style.top = y + "px";
    menu.hidden = false;
    $("MenuSteps").focus();
    return true;
  }
  function closeMenu() {
    if (menu.hidden) return;
    menu.hidden = true;
    if (menuBack) menuBack.focus();
  }
  $("MenuSteps").addEventListener("click", function () { closeMenu(); queue(toggleSteps); });
  $("MenuAnatomy").addEventListener("click", function () { closeMenu(); queue(toggleAnatomy); });
  $("MenuCarry").addEventListener("click", function () { closeMenu(); queue(carry); });
  $("MenuRepeat").addEventListener("click", function () { closeMenu(); openRepeat(); });
  menu.addEventListener("keydown", function (e) { if (e.key === "Escape") closeMenu(); });
  document.addEventListener("pointerdown", function (e) { if (!menu.contains(e.target)) closeMenu(); });
  ["Edit3", "Memo1"].forEach(function (id) {
    var el = $(id), timer = 0;
    el.addEventListener("contextmenu", function (e) {
      if (openMenu(e.clientX, e.clientY, el)) e.preventDefault();
    });
    var x = 0, y = 0;
    el.addEventListener("pointerdown", function (e) {
      if (e.pointerType !== "touch" && e.pointerType !== "pen") return;
      x = e.clientX;
      y = e.clientY;
      timer = setTimeout(function () { openMenu(x, y, el); }, 600);
    });
    // A finger held still jitters by a few pixels: only a move past that, a lift or a scroll
    // ends the press.
    el.addEventListener("pointermove", function (e) {
      if (Math.abs(e.clientX - x) > 10 || Math.abs(e.clientY - y) > 10) clearTimeout(timer);
    });
    ["pointerup", "pointercancel", "scroll"].forEach(function (t) {
      el.addEventListener(t, function () { clearTimeout(timer); });
    });
  });

  // ---- The marquee: one character every tick, a fresh shade of red from the core's
  // generator at each new line. ----
  // The line, its cells and its shades are the desktop's, written into the page when it is built.
  var canvas = $("marquee"), ctx = canvas.getContext("2d");
  var CREDIT = canvas.dataset.credit, CREDIT_LEFT = Number(canvas.dataset.left);
  var CREDIT_CELL = Number(canvas.dataset.cell), CREDIT_SHADES = Number(canvas.dataset.shades);
  // The canvas is drawn in the window's pixels; the layout gives it the screen's density.
  var creditPos = 0, creditColor = "rgb(0,0,0)", lineBefore = null;
  function drawCell(pos, color) {
    var x = CREDIT_LEFT + CREDIT_CELL * pos;
    ctx.fillStyle = getComputedStyle(win).backgroundColor;
    ctx.fillRect(x, 0, CREDIT_CELL, canvas.offsetHeight || 16);
    ctx.fillStyle = color;
    ctx.font = "11px \"Tesmira Mono\", monospace";
    ctx.textBaseline = "top";
    ctx.fillText(CREDIT[pos - 1], x, 2);
  }
  function creditStep() {
    ++creditPos;
    if (creditPos > CREDIT.length) {
      creditPos = 1;
      lineBefore = creditColor;
      canvas.dataset.lines = Number(canvas.dataset.lines || 0) + 1;
      creditColor = "rgb(" + ask({ draw: "int", n: CREDIT_SHADES }).value + ",0,0)";
    }
    drawCell(creditPos, creditColor);
    canvas.dataset.pos = creditPos;
    canvas.dataset.color = creditColor;
  }
  // A resized canvas is blank: the line typed so far, and the rest of the line before it.
  canvas.addEventListener("tesmira-redraw", function () {
    for (var i = 1; i <= CREDIT.length; i++) {
      if (i <= creditPos) drawCell(i, creditColor);
      else if (lineBefore) drawCell(i, lineBefore);
    }
  });

  // ---- Start. ----
  // The controls answer from the first moment: a press made while the core is still starting
  // waits in the queue of presses, behind the start, and is answered as soon as the core is
  // there.
  // The page's own controls in its language; the window's captions stay the window's.
  function nameControls() {
    document.documentElement.lang = lang;
    $("SwitchLanguage").textContent = words.other;
    $("SwitchLanguage").lang = words.otherLang;
    $("ShowSteps").textContent = words.steps;
    $("MenuSteps").textContent = words.steps;
    $("ShowAnatomy").textContent = words.anatomy;
    $("MenuAnatomy").textContent = words.anatomy;
    $("ShowExact").textContent = words.exact;
    $("CarryResult").textContent = words.carry;
    $("MenuCarry").textContent = words.carry;
    $("RepeatRow").textContent = words.repeat;
    $("MenuRepeat").textContent = words.repeat;
    $("repeat-title").textContent = words.repeatTitle;
    $("repeat-label").textContent = words.repeatCount;
    $("repeat-ok").textContent = words.ok;
    $("repeat-cancel").textContent = words.cancel;
    if (repeatParam !== null && linkRow && !linkRepeat)
      $("repeatline").textContent = linkRow === 17 ? words.repeatRefused : "?repeat=" + repeatParam + words.noRepeat;
    $("ChooseFolder").textContent = words.choose;
    $("CopyLink").textContent = words.link;
    $("Projector").textContent = words.projector;
    $("AllowFolder").textContent = words.allow;
    nameBits();
    $("linkline").hidden = true;
    if (rowParam !== null && !linkRow) $("rowline").textContent = "?row=" + rowParam + words.noRow;
    sayFolder();
  }
  function sayFolder() {
    if (!fromFolder) return;
    $("textsource").hidden = false;
    $("AllowFolder").hidden = folderLine !== "allow";
    $("textsource-line").textContent = folderLine === "builtin" ? words.builtin
      : folderLine === "allow" ? words.allowFolder + waitingDir.name
      : words.chosen + chosenName + (folderLine === "kept" ? "" : " " + words.chooseAgain);
  }

  // ---- Links to a computation: ?lang=cs&row=1&x=0,1&y=0,2&view=steps&seed=N. ----
  // x and y are in the separator of the link's language, which the page takes as its own.
  var rowParam = params.get("row"), linkRow = null;
  if (rowParam !== null) {
    Array.prototype.forEach.call(win.querySelectorAll("button[data-row]"), function (b) {
      if ((/^\d{1,2}$/.test(rowParam) && Number(rowParam) === Number(b.dataset.row)) ||
          rowParam === b.textContent) linkRow = Number(b.dataset.row);
    });
    if (linkRow) {
      if (params.get("x") !== null) $("Edit1").value = params.get("x");
      if (params.get("y") !== null) $("Edit2").value = params.get("y");
    } else {
      $("rowline").hidden = false;
    }
  }
  // &repeat=N runs the link's row N times in place of the single press; a count that is none,
  // or the draw, leaves the single press and says why.
  var repeatParam = params.get("repeat"), linkRepeat = null;
  if (linkRow && repeatParam !== null) {
    if (linkRow !== 17 && /^\d{1,6}$/.test(repeatParam) && Number(repeatParam) >= 1 &&
        Number(repeatParam) <= MAX_REPEAT) linkRepeat = Number(repeatParam);
    else $("repeatline").hidden = false;
  }
  var givenSeed = null;  // a valid ?seed, which the links keep
  // The query as tesmira-calc --link writes it, from the same code in the core.
  function linkQuery() {
    var state = { lang: lang };
    if (lastPress) {
      state.row = lastPress.row;
      state.x = wellFormed(lastPress.x);
      state.y = wellFormed(lastPress.y);
      state.view = view;
      if (lastRepeat) state.repeat = lastRepeat;
    }
    if (givenSeed !== null) state.seed = Number(givenSeed);
    return ask({ link: state }).query;
  }
  function linkAddress() {
    return location.href.replace(/[?#].*$/, "") + linkQuery();
  }
  // The address bar follows what is shown, so that a reload keeps it and a copy reopens it.
  function followAddress() {
    try {
      history.replaceState(history.state, "", linkQuery());
    } catch (e) { /* a browser that keeps the address of a file as it is */ }
  }
  $("CopyLink").addEventListener("click", function () {
    var address = linkAddress();
    $("LinkText").value = address;
    function said(copied) {
      $("linkline-text").textContent = copied ? words.linkCopied : words.linkByHand;
      $("linkline").hidden = false;
      if (!copied) {
        $("LinkText").focus();
        $("LinkText").select();
      }
    }
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(address).then(function () { said(true); }, function () { said(false); });
    else
      said(false);
  });

  // ---- A folder of texts kept for the next visit where the browser keeps its handle. ----
  function folderStore(mode, action) {
    return new Promise(function (done, fail) {
      var open = indexedDB.open("tesmira-texts", 1);
      open.onupgradeneeded = function () { open.result.createObjectStore("folder"); };
      open.onerror = function () { fail(open.error); };
      open.onsuccess = function () {
        var db = open.result, tx = db.transaction("folder", mode);
        var req = action(tx.objectStore("folder"));
        tx.oncomplete = function () { db.close(); done(req.result); };
        tx.onerror = tx.onabort = function () { db.close(); fail(tx.error); };
      };
    });
  }
  function useDir(handle) {
    chosenDir = handle;
    chosenFiles = null;
    chosenName = handle.name;
    folderLine = "kept";
    waitingDir = null;
    sayFolder();
  }
  function reloadTexts() {
    return queue(function () {
      var panels = [loadPanel($("Memo2"), win.dataset.introduction)];
      if (lastPress && view === "explanation" && lastFile && !lastRepeat) panels.push(loadPanel($("Memo1"), lastFile));
      return Promise.all(panels).catch(function (e) { return showDialog(e.dialog); });
    });
  }
  // On a reload the kept folder is read again, or, where the browser asks first, the page says
  // so beside a control that asks.
  function restoreFolder() {
    if (!fromFolder || !canKeepFolder) return Promise.resolve();
    return folderStore("readonly", function (s) { return s.get("texts"); }).then(function (handle) {
      if (!handle) return;
      return handle.queryPermission({ mode: "read" }).then(function (state) {
        if (state === "granted") {
          useDir(handle);
        } else if (state === "prompt") {
          waitingDir = handle;
          folderLine = "allow";
          sayFolder();
        }
      });
    }).catch(function (e) { console.error(e); });
  }
  $("AllowFolder").addEventListener("click", function () {
    var handle = waitingDir;
    if (!handle) return;
    handle.requestPermission({ mode: "read" }).then(function (state) {
      if (state === "granted") {
        useDir(handle);
        reloadTexts();
      }
    }).catch(function (e) { console.error(e); });
  });

  Array.prototype.forEach.call(win.querySelectorAll("button[data-row]"), function (b) {
    b.addEventListener("click", function () {
      var row = Number(b.dataset.row), x = $("Edit1").value, y = $("Edit2").value;
      queue(function () { return press(row, x, y); });
    });
  });
  document.addEventListener("keydown", function (e) {
    if (e.key === "F2" && !anyDialogOpen()) { e.preventDefault(); queue(toggleSteps); }
    if (e.key === "F3" && !anyDialogOpen()) { e.preventDefault(); queue(toggleAnatomy); }
    // F4 alone, and Shift+F4: the other modified forms stay the browser's and the system's.
    if (e.key === "F4" && !anyDialogOpen() && !(e.altKey || e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      if (e.shiftKey) openRepeat();
      else queue(carry);
    }
  });
  $("ShowSteps").addEventListener("click", function () { queue(toggleSteps); });
  $("ShowAnatomy").addEventListener("click", function () { queue(toggleAnatomy); });
  $("CarryResult").addEventListener("click", function () { queue(carry); });
  $("RepeatRow").addEventListener("click", openRepeat);
  $("ShowExact").addEventListener("click", function () {
    $("exactline").textContent = exactText;
    $("exactline").hidden = !exactText;
  });
  // The other language without a reload: the fields' numbers, the result and its tooltip are
  // written again in its separator, the panels' texts are read from its set, and the view, the
  // operands as typed and a chosen folder stay. Nothing is computed again, so no draw is made.
  function switchLanguage() {
    var oldSep = sep;
    lang = words.otherLang;
    sep = separatorOf(lang);
    words = wordsOf(lang);
    nameControls();
    ask({ lang: lang });
    var respell = function (text) { return ask({ respell: text, from: oldSep, to: sep }).text; };
    ["Edit1", "Edit2", "Edit3"].forEach(function (id) { $(id).value = respell($(id).value); });
    if (lastPress) {
      lastPress.x = respell(lastPress.x);
      lastPress.y = respell(lastPress.y);
    }
    var again = ask({ separator: sep, shown: exactField ? exactField.value : "" });
    if (exactField && again.exact) {
      exactText = again.exact;
      exactField.title = exactText;
      $("exactline").textContent = exactText;
    }
    followAddress();
    // The steps are worded as they are recorded: a row that computes is recorded again, from
    // the same operands in the new separator, which gives the same bits; a draw is never made
    // again, so its steps stay in the words they were shown in.
    // A repeat is run again, which words its table in the new language.
    var table = null;
    if (lastPress && lastPress.row !== 17) {
      var redone = ask(lastRepeat ? { repeat: lastRepeat, row: lastPress.row, x: wellFormed(lastPress.x),
                                      y: wellFormed(lastPress.y), sep: sep }
        : { press: lastPress.row, x: wellFormed(lastPress.x), y: wellFormed(lastPress.y), sep: sep });
      table = redone.table || null;
      if (view !== "explanation") ask({ panel: view });
    }
    var panels = [loadPanel($("Memo2"), win.dataset.introduction)];
    if (lastPress && view === "explanation" && table !== null) setPanel($("Memo1"), table, lang, true);
    else if (lastPress && view === "explanation") panels.push(loadPanel($("Memo1"), lastFile));
    else if (lastPress) setPanel($("Memo1"), ask(view === "steps" ? { steps: true } : { anatomy_of_last: true }).text);
    return Promise.all(panels).catch(function (e) { return showDialog(e.dialog); });
  }
  $("SwitchLanguage").addEventListener("click", function () { queue(switchLanguage); });
  $("ChooseFolder").addEventListener("click", function () {
    if (!canKeepFolder) {
      $("FolderInput").click();
      return;
    }
    window.showDirectoryPicker({ id: "texts", mode: "read" }).then(function (handle) {
      useDir(handle);
      folderStore("readwrite", function (s) { return s.put(handle, "texts"); }).catch(function (e) {
        console.error(e);
        folderLine = "chosen";  // not kept after all: said
        sayFolder();
      });
      reloadTexts();
    }, function (e) {
      if (e.name !== "AbortError") console.error(e);
    });
  });
  $("FolderInput").addEventListener("change", function () {
    var files = {}, list = $("FolderInput").files, top = "";
    for (var i = 0; i < list.length; i++) {
      var parts = (list[i].webkitRelativePath || list[i].name).split("/");
      if (parts.length <= 2) { files[parts[parts.length - 1]] = list[i]; top = parts.length === 2 ? parts[0] : top; }
    }
    chosenFiles = files;
    chosenDir = null;
    chosenName = top;
    folderLine = "chosen";
    waitingDir = null;
    sayFolder();
    // A folder kept from before is not this one: the next visit must not bring it back.
    if (canKeepFolder) folderStore("readwrite", function (s) { return s.delete("texts"); }).catch(function () {});
    queue(function () {
      return loadPanel($("Memo2"), win.dataset.introduction).catch(function (e) { return showDialog(e.dialog); });
    });
  });
  nameControls();
  setPanel($("Memo1"), win.dataset.placeholder, "cs");

  function start(started) {
    core = started;
    ask({ lang: lang });
    // ?seed= as the driver's --seed takes it; another text is said, not quietly replaced.
    var seed = params.get("seed");
    if (seed !== null && /^\d{1,10}$/.test(seed) && Number(seed) <= 4294967295) {
      ask({ seed: Number(seed) });
      givenSeed = seed;
    } else {
      ask({ seed: crypto.getRandomValues(new Uint32Array(1))[0] });
      if (seed !== null) {
        $("seedline").textContent = "?seed=" + seed + words.badSeed;
        $("seedline").hidden = false;
      }
    }
    setInterval(creditStep, Number(win.dataset.interval));
    return introduction.then(function (bytes) { setPanel($("Memo2"), decodeText(bytes)); },
                             function (e) { return showDialog(e.dialog || ask(e.later).dialog); });
  }

  // Once ready: the app's manifest and its worker, which need a server (from a folder the
  // browser refuses both), and whose worker would otherwise fetch the whole site for its cache
  // while the page starts.
  function ready() {
    document.body.dataset.ready = "1";
    performance.mark("tesmira-ready");
    if (location.protocol === "file:") return;
    var link = document.createElement("link");
    link.rel = "manifest";
    link.href = "manifest.webmanifest";
    document.head.appendChild(link);
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register("sw.js").then(function () {
      return navigator.serviceWorker.ready;
    }).then(function (registration) {
      // The worker names the texts it could not keep (a site without some of them): the page
      // says which, as it would not show them offline.
      var channel = new MessageChannel();
      channel.port1.onmessage = function (e) {
        var missing = e.data && e.data.missing;
        $("offlineline").textContent = missing && missing.length ? words.offlineMissing + missing.join(", ") : "";
        $("offlineline").hidden = !(missing && missing.length);
      };
      registration.active.postMessage({ ask: "missing" }, [channel.port2]);
    }).catch(function () { /* the page works without */ });
  }

  // The introduction is read while the core starts; a file not opened waits for the core to
  // word its dialog.
  var introduction = restoreFolder().then(function () { return readBytes(win.dataset.introduction); });
  // A core that cannot start (a policy that forbids compiling WebAssembly, a script the server
  // sent so that the browser refused it, a module of another build) is said in the page.
  work = new Promise(function (done) {
    if (typeof TesmiraCoreStart !== "function")
      throw Object.assign(new Error("tesmira-core.js did not run"), { code: "glue" });
    done(TesmiraCoreStart({ loadScript: loadScript, bytesOfBase64: bytesOfBase64 }));
  }).then(start).then(ready).catch(function (e) {
    console.error(e);
    if ($("startline").hidden) sayFailure(words.failed, e);
  });
  // A link's computation, pressed as the button would be once the core has started and the
  // seed is set, then its view shown.
  if (linkRow) {
    var linkX = $("Edit1").value, linkY = $("Edit2").value, linkView = params.get("view");
    if (linkRepeat) queue(function () { return repeat(linkRow, linkRepeat, linkX, linkY); });
    else queue(function () { return press(linkRow, linkX, linkY); });
    if (linkView === "steps") queue(toggleSteps);
    if (linkView === "anatomy") queue(toggleAnatomy);
  }
})();

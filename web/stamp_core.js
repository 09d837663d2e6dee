// Writes the core's pair into the site with one build's mark in both: the glue's placeholder
// replaced, and the module given a custom section "tesmira-build" that holds the same mark (the
// start compares them). The mark is a hash of the two files as linked.
//   node stamp_core.js GLUE WASM SITE
"use strict";
const fs = require("fs");
const path = require("path");
const crypto = require("crypto");

const [glueFile, wasmFile, site] = process.argv.slice(2);
const glue = fs.readFileSync(glueFile, "utf8");
const wasm = fs.readFileSync(wasmFile);
const mark = crypto.createHash("sha256").update(glue).update(wasm).digest("hex").slice(0, 16);
const placeholder = "@TESMIRA_CORE_BUILD@";
if (glue.split(placeholder).length !== 2) throw new Error(glueFile + ": the build's placeholder is not there once");

function leb128(n) {
  const out = [];
  do {
    let byte = n & 0x7f;
    n >>>= 7;
    if (n) byte |= 0x80;
    out.push(byte);
  } while (n);
  return Buffer.from(out);
}
const name = Buffer.from("tesmira-build");
const body = Buffer.concat([leb128(name.length), name, Buffer.from(mark)]);
const section = Buffer.concat([Buffer.from([0]), leb128(body.length), body]);

fs.writeFileSync(path.join(site, "tesmira-core.js"), glue.replace(placeholder, mark));
fs.writeFileSync(path.join(site, "tesmira-core.wasm"), Buffer.concat([wasm, section]));

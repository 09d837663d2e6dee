// The node driver's settings: node's environment handed to the program, which emscripten
// would otherwise give an environment of its own, and the numeric symbols of the host's locale,
// which WebAssembly's C library cannot read (tools/node_host.cpp takes them).
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  for (var name in process.env) ENV[name] = process.env[name];
  delete ENV["TESMIRA_HOST_DECIMAL_POINT"];
  delete ENV["TESMIRA_HOST_THOUSANDS_SEP"];
  // The LC_NUMERIC locale by the precedence POSIX sets, asked of the host's own `locale`, in its
  // codeset.
  var numeric = ["LC_ALL", "LC_NUMERIC", "LANG"]
    .map(function (v) { return process.env[v]; })
    .filter(function (v) { return v; })[0];
  if (!numeric) return;
  var env = Object.assign({}, process.env, { LC_ALL: numeric });
  var out;
  try {
    out = require("child_process").execFileSync(
      "locale", ["charmap", "decimal_point", "thousands_sep"],
      { env: env, stdio: ["ignore", "pipe", "ignore"] });
  } catch (e) {
    return;  // no `locale` on this host: the C locale's symbols stay
  }
  // Three lines: the codeset's name (ASCII), then each symbol in that codeset.
  var lines = [], start = 0;
  for (var i = 0; i < out.length; ++i) {
    if (out[i] === 10) { lines.push(out.subarray(start, i)); start = i + 1; }
  }
  if (lines.length !== 3) return;
  var decoder;
  try {
    decoder = new TextDecoder(Buffer.from(lines[0]).toString("latin1"), { fatal: true });
  } catch (e) {
    return;  // a codeset node cannot decode
  }
  [["TESMIRA_HOST_DECIMAL_POINT", lines[1]], ["TESMIRA_HOST_THOUSANDS_SEP", lines[2]]]
    .forEach(function (pair) {
      try {
        var symbol = decoder.decode(pair[1]);
        if (symbol) ENV[pair[0]] = symbol;
      } catch (e) {
        // bytes invalid in the codeset: as on a native build, the symbol is not taken
      }
    });
});

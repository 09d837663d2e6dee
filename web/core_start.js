// Starts the WebAssembly core and hands the page its request function and its text decoder.
//
// Served, the module has been streaming in and compiling since the page's head began
// (TesmiraCoreModule, set by core-stream.js); should that fail (a server that does not send
// .wasm as application/wasm), it is fetched and compiled here. Opened from the folder, where
// the browser fetches nothing, the module comes from folder-core.js, loaded only then. `page`
// lends the page's loadScript and bytesOfBase64.
//
// This glue and the module are one build's pair: the build writes the same mark into both, and
// a module of another build (a cache that kept an old one) is fetched once more past every
// cache, then refused.
function TesmiraCoreStart(page) {
  var BUILD = "@TESMIRA_CORE_BUILD@";
  function buildOf(module) {
    var sections = WebAssembly.Module.customSections(module, "tesmira-build");
    return sections.length ? new TextDecoder().decode(sections[0]) : "";
  }
  function fromFolder() {
    return page.loadScript("folder-core.js").then(function () {
      var bytes = page.bytesOfBase64(TesmiraFolderCore);
      var plain = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
      return new Response(plain).arrayBuffer();
    }).then(function (b) { return WebAssembly.compile(b); });
  }
  function fetched(mode) {
    return fetch("tesmira-core.wasm", { cache: mode }).then(function (r) {
      if (!r.ok) throw new Error("tesmira-core.wasm: HTTP " + r.status);
      return r.arrayBuffer();
    }).then(function (b) { return WebAssembly.compile(b); });
  }
  function sameBuild(module, again) {
    if (buildOf(module) === BUILD) return module;
    if (!again) {
      throw Object.assign(new Error("tesmira-core.js and tesmira-core.wasm are of two different builds"),
                          { code: "builds" });
    }
    return fetched("reload").then(function (m) { return sameBuild(m, false); });
  }
  var compiled = location.protocol === "file:" ? fromFolder()
    : Promise.resolve(typeof TesmiraCoreModule !== "undefined" ? TesmiraCoreModule : null)
        .then(function (module) { return module || fetched("no-cache"); })
        .then(function (module) { return sameBuild(module, true); });
  // Instantiated as soon as it is compiled, in the same task: instantiating a compiled module
  // takes well under a millisecond, and a task of its own can wait behind the page's layout
  // and paint. A module that cannot start rejects the start with the reason.
  var failed;
  var failure = new Promise(function (resolve, reject) { failed = reject; });
  var started = TesmiraModule({
    instantiateWasm: function (imports, receive) {
      compiled.then(function (module) {
        try {
          return new WebAssembly.Instance(module, imports);
        } catch (e) {
          return WebAssembly.instantiate(module, imports);  // a browser that refuses it so
        }
      }).then(function (instance) { receive(instance); }, failed);
      return {};
    }
  }).then(function (module) {
    var buffer = module.cwrap("tesmira_request_buffer", "number", ["number"]);
    var answer = module.cwrap("tesmira_request", "string", ["number"]);
    var decoded = module.cwrap("tesmira_decode_text", "string", ["number"]);
    var encoder = new TextEncoder();
    // The request's UTF-8, or a text file's bytes, goes into the module's heap, whatever its
    // length.
    function through(entry, bytes) {
      var at = buffer(bytes.length);
      module.HEAPU8.set(bytes, at);
      return entry(bytes.length);
    }
    return {
      request: function (json) { return through(answer, encoder.encode(json)); },
      decodeText: function (bytes) { return through(decoded, bytes); }
    };
  });
  return Promise.race([started, failure]);
}

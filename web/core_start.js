// Starts the WebAssembly core and hands the page its request function.
//
// Served, the module has been streaming in and compiling since the page's head began
// (TesmiraCoreModule, set there); should that fail (a server that does not send .wasm as
// application/wasm), it is fetched and compiled here. Opened from the folder, where the browser
// fetches nothing, the module comes from folder-core.js, loaded only then. `page` lends the page's
// loadScript and bytesOfBase64.
function TesmiraCoreStart(page) {
  function fromFolder() {
    return page.loadScript("folder-core.js").then(function () {
      var bytes = page.bytesOfBase64(TesmiraFolderCore);
      var plain = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
      return new Response(plain).arrayBuffer();
    }).then(function (b) { return WebAssembly.compile(b); });
  }
  function fetched() {
    return fetch("tesmira-core.wasm").then(function (r) {
      if (!r.ok) throw new Error("tesmira-core.wasm: " + r.status);
      return r.arrayBuffer();
    }).then(function (b) { return WebAssembly.compile(b); });
  }
  var compiled = location.protocol === "file:" ? fromFolder()
    : Promise.resolve(typeof TesmiraCoreModule !== "undefined" ? TesmiraCoreModule : null)
        .then(function (module) { return module || fetched(); });
  // Instantiated as soon as it is compiled, in the same task: instantiating a compiled module
  // takes well under a millisecond, and a task of its own can wait behind the page's layout
  // and paint.
  return TesmiraModule({
    instantiateWasm: function (imports, receive) {
      compiled.then(function (module) {
        try {
          return new WebAssembly.Instance(module, imports);
        } catch (e) {
          return WebAssembly.instantiate(module, imports);  // a browser that refuses it so
        }
      }).then(function (instance) { receive(instance); }, function (e) { console.error(e); });
      return {};
    }
  }).then(function (module) {
    return module.cwrap("tesmira_request", "string", ["string"]);
  });
}

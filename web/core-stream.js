// The core's module streams in and compiles from the page's head on, beside the styles and the
// scripts. A file of its own, not inline, so that a strict Content-Security-Policy runs it.
var TesmiraCoreModule = location.protocol !== "file:" && WebAssembly.compileStreaming
  ? WebAssembly.compileStreaming(fetch("tesmira-core.wasm", { cache: "no-cache" }))
      .catch(function () { return null; })
  : null;

// The core's module streams in and compiles from the page's head on, beside the styles and the
// scripts. A file of its own, not inline, so that a strict Content-Security-Policy runs it. The
// build names the module with its version, which no other content ever has, so that any cache
// may answer for it; unnamed, it is revalidated.
var TesmiraCoreModule = (function (url) {
  if (location.protocol === "file:" || !WebAssembly.compileStreaming) return null;
  return WebAssembly.compileStreaming(fetch(url, { cache: /\?v=/.test(url) ? "default" : "no-cache" }))
    .catch(function () { return null; });
})("tesmira-core.wasm");

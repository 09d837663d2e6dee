// Starts the WebAssembly core, built into this file, and hands the page its request function.
function TesmiraCoreStart() {
  return TesmiraModule().then(function (module) {
    return module.cwrap("tesmira_request", "string", ["string"]);
  });
}

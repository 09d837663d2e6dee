// The node driver's settings: node's environment handed to the program, which emscripten
// would otherwise give an environment of its own.
Module["preRun"] = (Module["preRun"] || []).concat(function () {
  for (var name in process.env) ENV[name] = process.env[name];
});

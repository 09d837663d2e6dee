// Keeps the site's folder so that the page opens with the network gone. The network comes
// first, so that a teacher's changed text is read as soon as it is there; the kept copy serves
// when the network does not answer.
importScripts("text-names.js");  // names the text files of both sets
var CACHE = "tesmira-1";
var FILES = ["./", "index.html", "tesmira.css", "layout.css", "tesmira.js", "tesmira-core.js",
  "tesmira-core.wasm", "manifest.webmanifest", "fonts/sans.ttf", "fonts/sans-bold.ttf",
  "fonts/mono.ttf", "icons/icon-32.png", "icons/icon-256.png"];

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var folders = { cs: "texts/", en: "texts/en/" }, texts = [];
    Object.keys(folders).forEach(function (set) {
      TesmiraTextNames[set].forEach(function (n) { texts.push(folders[set] + n); });
    });
    return cache.addAll(FILES.concat(texts));
  }).then(function () { return self.skipWaiting(); }));
});

// The page's own request goes out while the worker starts, not after.
self.addEventListener("activate", function (event) {
  var preload = self.registration.navigationPreload;
  event.waitUntil(Promise.resolve(preload && preload.enable()).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener("fetch", function (event) {
  var url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  var preloaded = Promise.resolve(event.request.mode === "navigate" ? event.preloadResponse : null);
  event.respondWith(preloaded.then(function (early) {
    return early || fetch(event.request);
  }).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { cache.put(event.request, copy); });
    }
    return response;
  }).catch(function () {
    return caches.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || Response.error();
    });
  }));
});

// Keeps the site's folder so that the page opens with the network gone. The network comes
// first, past the browser's HTTP cache (revalidated, so an unchanged file costs a short answer):
// a teacher's changed text, and a new build of the page, are read as soon as they are there,
// never an old copy a plain server's headers let the browser keep. The kept copy serves when
// the network does not answer.
importScripts("text-names.js");  // names the text files of both sets
var CACHE = "tesmira-1";
var FILES = ["./", "index.html", "tesmira.css", "layout.css", "core-stream.js", "tesmira.js",
  "page_layout.js", "tesmira-core.js", "tesmira-core.wasm", "manifest.webmanifest",
  "fonts/sans.ttf", "fonts/sans-bold.ttf", "fonts/mono.ttf", "icons/icon-32.png",
  "icons/icon-256.png"];

// A navigation's redirect goes back to the browser as it came, as the browser asks.
function fresh(url, navigation) {
  return fetch(url, { cache: "no-cache", credentials: "same-origin",
                      redirect: navigation ? "manual" : "follow" });
}

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var folders = { cs: "texts/", en: "texts/en/" }, texts = [];
    Object.keys(folders).forEach(function (set) {
      TesmiraTextNames[set].forEach(function (n) { texts.push(folders[set] + n); });
    });
    return Promise.all(FILES.concat(texts).map(function (name) {
      return fresh(name).then(function (response) {
        if (!response.ok) throw new Error(name + ": HTTP " + response.status);
        return cache.put(name, response);
      });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

// A navigation preload would go through the HTTP cache: it is turned off (also in a worker of
// an earlier build that had it on).
self.addEventListener("activate", function (event) {
  var preload = self.registration.navigationPreload;
  event.waitUntil(Promise.resolve(preload && preload.disable()).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener("fetch", function (event) {
  var url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  event.respondWith(fresh(event.request.url, event.request.mode === "navigate").then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { cache.put(event.request, copy); });
    }
    return response;
  }).catch(function () {
    // The version a page names, else the copy kept at the install (a script's name without
    // its version, a page's address without its query).
    return caches.match(event.request).then(function (hit) {
      return hit || caches.match(event.request, { ignoreSearch: true });
    }).then(function (hit) {
      return hit || Response.error();
    });
  }));
});

// Keeps the site's folder so that the page opens with the network gone.
//
// A file named with its version (the build names the page's scripts, styles, fonts and core
// "…?v=" and the start of their hash, here as in the page) never changes under that name: it is
// served from the kept copy, with no round trip (where the browser has static routes, without
// calling the fetch handler below), and fetched only the first time a version is named.
// Every other file (the page itself, the texts, the manifest and icons) comes from the network
// first, past the browser's HTTP cache (revalidated, so an unchanged file costs a short answer):
// a teacher's changed text, and a new build of the page, which names new versions, are read as
// soon as they are there, never an old copy a plain server's headers let the browser keep. The
// kept copy serves when the network does not answer.
importScripts("text-names.js");  // names the text files of both sets
var CACHE = "tesmira-1";
// The page's own files: without any one of them the install fails, since the page would not
// work offline. The build writes their versions into this list.
var FILES = ["./", "index.html", "tesmira.css", "layout.css", "core-stream.js", "tesmira.js",
  "page_layout.js", "tesmira-core.js", "tesmira-core.wasm", "manifest.webmanifest",
  "fonts/sans.ttf", "fonts/sans-bold.ttf", "fonts/mono.ttf", "icons/icon-32.png",
  "icons/icon-256.png"];

function texts() {
  var folders = { cs: "texts/", en: "texts/en/" }, names = [];
  Object.keys(folders).forEach(function (set) {
    TesmiraTextNames[set].forEach(function (n) { names.push(folders[set] + n); });
  });
  return names;
}

// A navigation's redirect goes back to the browser as it came, as the browser asks.
function fresh(url, navigation) {
  return fetch(url, { cache: "no-cache", credentials: "same-origin",
                      redirect: navigation ? "manual" : "follow" });
}

// A text a teacher took out of the folder is left out, not a reason to keep nothing: the page
// asks which ones are missing and says so.
self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var own = FILES.map(function (name) {
      return fresh(name).then(function (response) {
        if (!response.ok) throw new Error(name + ": HTTP " + response.status);
        return cache.put(name, response);
      });
    });
    var kept = texts().map(function (name) {
      return fresh(name).then(function (response) {
        return response.ok ? cache.put(name, response) : cache.delete(name);
      }).catch(function () { /* said as missing */ });
    });
    return Promise.all(own.concat(kept));
  }).then(function () {
    if (!event.addRoutes || typeof URLPattern !== "function") return;
    return event.addRoutes([{ condition: { urlPattern: new URLPattern({ search: "v=*" }) },
                              source: { cacheName: CACHE } }]).catch(function () {});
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

// The page asks, over the port it sends, which texts are not kept for use offline; the answer
// is what the cache holds now, so a text fetched since is no longer named.
self.addEventListener("message", function (event) {
  if (!event.data || event.data.ask !== "missing" || !event.ports[0]) return;
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    var names = texts();
    return Promise.all(names.map(function (n) { return cache.match(n); })).then(function (hits) {
      event.ports[0].postMessage({ missing: names.filter(function (n, i) { return !hits[i]; }) });
    });
  }));
});

function kept(request) {
  // The version a page names, else the copy kept at the install (a script's name without its
  // version, a page's address without its query).
  return caches.match(request).then(function (hit) {
    return hit || caches.match(request, { ignoreSearch: true });
  }).then(function (hit) {
    return hit || Response.error();
  });
}

function fromNetwork(request, navigation) {
  return fresh(request.url, navigation).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { cache.put(request, copy); });
    }
    return response;
  });
}

self.addEventListener("fetch", function (event) {
  var request = event.request, url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  // A request past every cache (the start's second try for a module of another build) goes to
  // the network whatever its name.
  var versioned = /^\?v=[0-9a-f]+$/.test(url.search) && request.cache !== "reload" &&
      request.cache !== "no-store";
  event.respondWith(versioned
    ? caches.match(request).then(function (hit) {
        return hit || fromNetwork(request, false).catch(function () { return kept(request); });
      })
    : fromNetwork(request, request.mode === "navigate").catch(function () { return kept(request); }));
});

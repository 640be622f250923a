// The site kept for play without network. The build writes this file's
// version and list of files (finish-site.mjs), so each build is a new worker
// with a cache of its own, and the caches of older builds are dropped.
const Version = "@SITE_VERSION@";
const Files = [@SITE_FILES@];
const CacheName = "sqx-" + Version;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CacheName).then((cache) => cache.addAll(["./", ...Files])).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(
        names.filter((name) => name.startsWith("sqx-") && name !== CacheName)
             .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The kept copy first: it is the one this worker's build put together.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CacheName)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((kept) => kept || fetch(request)));
});

// The site kept for play without network, one cache per build. The build
// writes this file's version and list of files (finish-site.mjs), so each
// build is a new worker with a cache of its own.
//
// A page and its WebAssembly always come from one build. A new worker waits
// while pages of the one before are open, unless a page asks it to take over
// (as "Play again" does, just before it loads the page afresh); each page
// tells the worker which build it is, and its requests are answered from
// that build's cache; an older build's cache goes once no open page is of it.
const Version = "@SITE_VERSION@";
const Files = [@SITE_FILES@];
const CacheName = "sqx-" + Version;
const builds = new Map(); // window client id -> the build its page is

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CacheName);
    // Asked again with the copies' validators, not fetched whole: the page
    // has just fetched them, so the server answers 304 to each.
    await cache.addAll(["./", ...Files].map((file) => new Request(file, { cache: "no-cache" })));
    const page = await (await cache.match("./")).text();
    if (!page.includes(`<meta name="sqx-build" content="${Version}">`)) {
      await caches.delete(CacheName);
      throw new Error("the server holds another build's page than this worker's");
    }
  })());
});

// The caches of builds that no open page is of; kept while any open page has
// not said which build it is.
async function dropUnused() {
  const open = await self.clients.matchAll({ type: "window", includeUncontrolled: true });
  const used = open.map((client) => builds.get(client.id));
  if (used.includes(undefined)) return;
  const names = await caches.keys();
  await Promise.all(names.filter((name) => name.startsWith("sqx-") && name !== CacheName &&
                                           !used.includes(name.slice(4)))
                         .map((name) => caches.delete(name)));
}

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim().then(dropUnused));
});

self.addEventListener("message", (event) => {
  if (event.data === "take over") {
    self.skipWaiting();
  } else if (event.data && typeof event.data.build === "string" && event.source) {
    builds.set(event.source.id, event.data.build);
    event.waitUntil(dropUnused());
  }
});

// A recording beside the site (watch.html?cast=NAME.cast) from the network,
// kept as it came in a cache of its own that no build's end removes; without
// network, the copy last kept.
const CastCache = "sqx.casts";

async function castFrom(request) {
  try {
    const response = await fetch(request);
    if (response.ok) {
      const cache = await caches.open(CastCache);
      await cache.put(request, response.clone());
    }
    return response;
  } catch (offline) {
    const kept = await caches.match(request, { cacheName: CastCache, ignoreSearch: true });
    if (kept) return kept;
    throw offline;
  }
}

// A page's requests from its own build's cache, a new page from this one's.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  if (url.pathname.endsWith(".cast")) {
    event.respondWith(castFrom(request));
    return;
  }
  const build = request.mode === "navigate" ? Version : builds.get(event.clientId) || Version;
  event.respondWith(
    caches.match(request, { cacheName: "sqx-" + build, ignoreSearch: true })
      .then((kept) => kept || fetch(request)));
});

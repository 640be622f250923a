// A static file server for the site, on the loopback address only.
// Usage: node serve.mjs SITE [PORT]   (PORT 0 picks a free one)
// Prints "http://127.0.0.1:PORT/" once it listens; a port already taken
// gives one line and status 1. Also used by the browser tests, through
// serveSite().
//
// Text files go out compressed when the browser accepts it (brotli before
// gzip). The copies are made before the server listens, off the main thread,
// and never on a request: a file changed on disk afterwards goes out as it
// is until its new copies are ready. Every answer carries an ETag and a
// Last-Modified, and a request that names them gets 304.
//
// It serves regular files inside the site and nothing else: no symbolic link
// that leads out, no device or FIFO, nothing larger than maxFileBytes. A
// connection that sends no whole request in headersMs, or stays idle for
// idleMs, is closed; past maxConnections the oldest idle one makes room, so
// clients that only open connections cannot lock others out. A request it
// cannot make sense of gets 400, and the server goes on.
import { createHash } from "node:crypto";
import { constants as fs, readFileSync } from "node:fs";
import { open, readdir, realpath } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { brotliCompress, constants as zlib, gzip } from "node:zlib";

const Types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".map": "application/json",
  ".cast": "application/x-asciicast",
};
const Compressible = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".svg", ".webmanifest",
                              ".json", ".map", ".cast"]);

const brotliAsync = promisify(brotliCompress);
const gzipAsync = promisify(gzip);
const Encoders = {
  br: (body) => brotliAsync(body, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
  }),
  gzip: (body) => gzipAsync(body, { level: 9 }),
};

// At most half the process's descriptors go to connections, and never more
// than 256, so that files can still be opened and a client can still come in.
function connectionCap() {
  let limit = 1024;
  try {
    const line = readFileSync("/proc/self/limits", "utf8").match(/^Max open files\s+(\d+)/m);
    if (line) limit = Number(line[1]);
  } catch {
    // not Linux: the usual limit
  }
  return Math.max(8, Math.min(256, Math.floor(limit / 2)));
}

export const Defaults = {
  maxFileBytes: 64 * 1024 * 1024,
  maxConnections: connectionCap(),
  headersMs: 10000,
  idleMs: 30000,
};

// The encoding to send for an Accept-Encoding header, or "identity".
export function chooseEncoding(accepted = "") {
  const offered = new Map();
  for (const part of accepted.split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    offered.set(name, q ? Number(q.slice(2)) : 1);
  }
  for (const name of ["br", "gzip"]) {
    if ((offered.get(name) ?? offered.get("*") ?? 0) > 0) return name;
  }
  return "identity";
}

// The path a request names under `root` (not yet resolved), or null when
// the path is malformed or leads outside.
function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, "http://x").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  const file = resolve(join(root, path.endsWith("/") ? path + "index.html" : path));
  return file.startsWith(root + sep) ? file : null;
}

// The regular file at `file` if it lies inside `root` once every link is
// followed: {path, mtimeMs, body} with its bytes, or null. The
// file is opened without blocking (a FIFO would wait for a writer) and
// looked at through its descriptor, so what is checked is what is read.
// Read whole on each request: the site is small, and a file replaced on disk
// is seen at once.
async function readInside(root, file, maxBytes) {
  let real;
  try {
    real = await realpath(file);
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep)) return null;
  let handle;
  try {
    handle = await open(real, fs.O_RDONLY | fs.O_NONBLOCK | fs.O_NOCTTY);
  } catch {
    return null;
  }
  try {
    const info = await handle.stat();
    if (!info.isFile() || info.size > maxBytes) return null;
    const body = Buffer.alloc(info.size);
    let done = 0;
    while (done < body.length) {
      const { bytesRead } = await handle.read(body, done, body.length - done, done);
      if (bytesRead === 0) break;
      done += bytesRead;
    }
    return { path: real, mtimeMs: info.mtimeMs, body: body.subarray(0, done) };
  } catch {
    return null;
  } finally {
    await handle.close();
  }
}

// Every file under `dir`, for the copies made before the server listens.
async function filesUnder(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...(await filesUnder(path)));
    else if (entry.isFile()) found.push(path);
  }
  return found;
}

const hashOf = (body) => createHash("sha256").update(body).digest("base64url").slice(0, 22);
const sameFile = (entry, file) => entry && entry.hash === hashOf(file.body);

// What is kept of the files served, by real path: {hash, etag,
// lastModified, br, gzip}, the compressed copies added as they are made.
function fileCache() {
  const kept = new Map();
  const pending = new Set();

  // Takes in a file as read: its validators at once, its compressed copies
  // in the background.
  function keep(file) {
    const hash = hashOf(file.body);
    const entry = {
      hash, etag: `"${hash}"`,
      lastModified: new Date(Math.floor(file.mtimeMs / 1000) * 1000).toUTCString(),
    };
    kept.set(file.path, entry);
    if (Compressible.has(extname(file.path))) {
      const work = Promise.all(Object.entries(Encoders).map(async ([name, encode]) => {
        entry[name] = await encode(file.body);
      })).catch(() => {}).finally(() => pending.delete(work));
      pending.add(work);
      return work;
    }
    return Promise.resolve();
  }

  return {
    // The entry for a file as read, taken in anew when its bytes changed.
    entryFor(file) {
      if (!sameFile(kept.get(file.path), file)) keep(file);
      return kept.get(file.path);
    },
    // Takes in every file under `root`, and waits for all their copies.
    async prepare(root, maxFileBytes) {
      const work = [];
      for (const path of await filesUnder(root)) {
        const file = await readInside(root, path, maxFileBytes);
        if (file && !sameFile(kept.get(file.path), file)) work.push(keep(file));
      }
      await Promise.all(work);
    },
    ready: () => Promise.all([...pending]),
  };
}

// Answers one request for the site {root, maxFileBytes, cache}.
async function answer(site, request, response) {
  request.socket.busy = true;
  response.on("finish", () => {
    request.socket.busy = false;
    request.socket.lastActive = Date.now();
  });
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405, { Allow: "GET, HEAD" }).end();
    return;
  }
  const file = await requestedFile(site, request.url, response);
  if (file !== null) sendFile(request, response, file, site.cache.entryFor(file));
}

// The file a request names, read; null once its 400 or 404 has gone out.
async function requestedFile({ root, maxFileBytes }, url, response) {
  const wanted = fileFor(root, url);
  if (wanted === null) {
    response.writeHead(400, { "Content-Type": "text/plain" }).end("bad request\n");
    return null;
  }
  const file = await readInside(root, wanted, maxFileBytes);
  if (file === null) response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
  return file;
}

// A file's answer: 304 when the request's validators match, else 200 with
// the body (none for HEAD).
function sendFile(request, response, file, entry) {
  const type = extname(file.path);
  const { encoding, body, etag } = encodedBody(type, file, entry,
                                               request.headers["accept-encoding"]);
  const headers = fileHeaders(type, entry, etag);
  if (notModified(request.headers, etag, file.mtimeMs)) {
    response.writeHead(304, headers).end();
    return;
  }
  headers["Content-Length"] = body.length;
  if (encoding !== "identity") headers["Content-Encoding"] = encoding;
  response.writeHead(200, headers);
  response.end(request.method === "HEAD" ? undefined : body);
}

// The bytes to send for an Accept-Encoding header, with their encoding and
// ETag: a compressed copy only once it is ready.
function encodedBody(type, file, entry, accepted) {
  let encoding = Compressible.has(type) ? chooseEncoding(accepted) : "identity";
  if (encoding !== "identity" && !entry[encoding]) encoding = "identity"; // not ready yet
  if (encoding === "identity") return { encoding, body: file.body, etag: entry.etag };
  return { encoding, body: entry[encoding], etag: entry.etag.slice(0, -1) + "-" + encoding + '"' };
}

// The headers that a 304 and a 200 share.
function fileHeaders(type, entry, etag) {
  const headers = {
    "Content-Type": Types[type] ?? "application/octet-stream",
    "Cache-Control": "no-cache",
    "X-Content-Type-Options": "nosniff",
    ETag: etag,
    "Last-Modified": entry.lastModified,
  };
  if (Compressible.has(type)) headers.Vary = "Accept-Encoding";
  return headers;
}

// Idle connections (none sent a request yet, or kept alive between two)
// close after idleMs; at maxConnections the oldest idle one gives way to
// the new one, and with none idle the new one is turned away. Returns a
// count of every byte written to clients so far.
function limitConnections(server, maxConnections, idleMs) {
  const sockets = new Set();
  let sent = 0;
  server.on("connection", (socket) => {
    socket.lastActive = Date.now();
    socket.busy = false;
    if (sockets.size >= maxConnections && !closeOldestIdle(sockets)) {
      socket.destroy();
      return;
    }
    sockets.add(socket);
    socket.setTimeout(idleMs, () => socket.destroy());
    socket.on("close", () => {
      sent += socket.bytesWritten;
      sockets.delete(socket);
    });
  });
  return () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, sent);
}

// Closes the connection idle the longest; false when none is idle.
function closeOldestIdle(sockets) {
  let oldest = null;
  for (const other of sockets) {
    if (!other.busy && (!oldest || other.lastActive < oldest.lastActive)) oldest = other;
  }
  if (!oldest) return false;
  oldest.destroy();
  sockets.delete(oldest);
  return true;
}

// A client that sends garbage below HTTP gets 400 from Node; nothing of
// it reaches the process.
function refuseGarbage(error, socket) {
  if (socket.writable && error.code !== "ERR_HTTP_REQUEST_TIMEOUT") {
    socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
  } else {
    socket.destroy();
  }
}

export async function serveSite(site, port = 0, host = "127.0.0.1", limits = {}) {
  const { maxFileBytes, maxConnections, headersMs, idleMs } = { ...Defaults, ...limits };
  const root = await realpath(resolve(site));
  const cache = fileCache();
  await cache.prepare(root, maxFileBytes);

  const served = { root, maxFileBytes, cache };
  const server = createServer({ headersTimeout: headersMs, requestTimeout: headersMs * 3,
                                keepAliveTimeout: Math.min(5000, idleMs),
                                connectionsCheckingInterval: Math.min(1000, headersMs) },
                              (request, response) => answer(served, request, response));
  const bytesSent = limitConnections(server, maxConnections, idleMs);
  server.on("clientError", refuseGarbage);
  // For the tests and the bench: every byte written to clients so far, and
  // a promise settled once the compressed copies being made are ready.
  server.bytesSent = bytesSent;
  server.copiesReady = cache.ready;
  return new Promise((resolveListen, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolveListen(server));
  });
}

// Whether a conditional GET's validators match: If-None-Match first, and
// If-Modified-Since only without it.
function notModified(headers, etag, mtimeMs) {
  const match = headers["if-none-match"];
  if (match !== undefined) {
    return match.split(",").map((tag) => tag.trim().replace(/^W\//, "")).some((tag) =>
      tag === "*" || tag === etag);
  }
  const since = Date.parse(headers["if-modified-since"] ?? "");
  return !Number.isNaN(since) && Math.floor(mtimeMs / 1000) * 1000 <= since;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [site, port = "8080"] = process.argv.slice(2);
  if (!site) {
    console.error("usage: node serve.mjs SITE [PORT]");
    process.exit(2);
  }
  try {
    const server = await serveSite(site, Number(port));
    console.log(`Snurfle Quandrivex is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  } catch (error) {
    if (error.syscall === "realpath" || error.code === "ENOENT") {
      console.error(`serve.mjs: ${site} is not a folder to serve`);
      process.exit(1);
    }
    const why = error.code === "EADDRINUSE" ? "is taken" : `cannot be used (${error.code || error.message})`;
    console.error(`serve.mjs: port ${port} on 127.0.0.1 ${why}; give another: scripts/web PORT`);
    process.exit(1);
  }
}

// A static file server for the site, on the loopback address only.
// Usage: node serve.mjs SITE [PORT]   (PORT 0 picks a free one)
// Prints "http://127.0.0.1:PORT/" once it listens; a port already taken
// gives one line and status 1. Also used by the browser tests, through
// serveSite().
//
// Text files go out compressed when the browser accepts it (brotli before
// gzip), each file compressed once and kept while it is unchanged on disk.
// A request it cannot make sense of gets 400, and the server goes on.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import { pathToFileURL } from "node:url";
import { brotliCompressSync, constants as zlib, gzipSync } from "node:zlib";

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
};
const Compressible = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".svg", ".webmanifest",
                              ".json", ".map"]);

const Encoders = {
  br: (body) => brotliCompressSync(body, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
  }),
  gzip: (body) => gzipSync(body, { level: 9 }),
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

// The file a request's path names under `root`, or null when the path is
// malformed or leads outside.
function fileFor(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, "http://x").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
  return file.startsWith(root + sep) ? file : null;
}

export function serveSite(site, port = 0, host = "127.0.0.1") {
  const root = normalize(site);
  const compressed = new Map(); // "file encoding" -> {mtimeMs, body}

  async function bodyOf(file, encoding) {
    const { mtimeMs } = await stat(file);
    const key = file + " " + encoding;
    const kept = compressed.get(key);
    if (kept && kept.mtimeMs === mtimeMs) return kept.body;
    const raw = await readFile(file);
    const body = encoding === "identity" ? raw : Encoders[encoding](raw);
    if (encoding !== "identity") compressed.set(key, { mtimeMs, body });
    return body;
  }

  const server = createServer(async (request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    const file = fileFor(root, request.url);
    if (file === null) {
      response.writeHead(400, { "Content-Type": "text/plain" }).end("bad request\n");
      return;
    }
    const type = extname(file);
    const encoding = Compressible.has(type) ? chooseEncoding(request.headers["accept-encoding"])
                                            : "identity";
    let body;
    try {
      body = await bodyOf(file, encoding);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const headers = {
      "Content-Type": Types[type] ?? "application/octet-stream",
      "Content-Length": body.length,
      "Cache-Control": "no-cache",
      "X-Content-Type-Options": "nosniff",
    };
    if (Compressible.has(type)) headers.Vary = "Accept-Encoding";
    if (encoding !== "identity") headers["Content-Encoding"] = encoding;
    response.writeHead(200, headers);
    response.end(request.method === "HEAD" ? undefined : body);
  });
  // A client that sends garbage below HTTP gets 400 from Node; nothing of
  // it reaches the process.
  server.on("clientError", (error, socket) => {
    if (socket.writable) socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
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
    const why = error.code === "EADDRINUSE" ? "is taken" : `cannot be used (${error.code || error.message})`;
    console.error(`serve.mjs: port ${port} on 127.0.0.1 ${why}; give another: scripts/web PORT`);
    process.exit(1);
  }
}

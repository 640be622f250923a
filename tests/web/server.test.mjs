// The site's server (web/serve.mjs) as a browser, a careless client and a
// hostile one meet it: bad requests, compression made before it listens,
// validators, files it must not serve, connections that never finish, a
// port already taken.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { chooseEncoding, serveSite } from "../../web/serve.mjs";

const root = mkdtempSync(join(tmpdir(), "sqx-serve-test-"));
const page = "<!DOCTYPE html><title>x</title>" + "<p>Snurfle</p>".repeat(200);
writeFileSync(join(root, "index.html"), page);
writeFileSync(join(root, "icon-192.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
const outside = mkdtempSync(join(tmpdir(), "sqx-serve-outside-"));
writeFileSync(join(outside, "secret.txt"), "not for the web\n");
writeFileSync(join(root, "large.js"), "x".repeat(5000));
mkdirSync(join(root, "folder"));
symlinkSync(join(outside, "secret.txt"), join(root, "out.txt"));
symlinkSync(outside, join(root, "out-folder"));
symlinkSync("/dev/zero", join(root, "zero.js"));
symlinkSync("index.html", join(root, "inside.html"));
spawnSync("mkfifo", [join(root, "fifo.js")]);
// Given with a trailing slash, as a shell's completion writes it.
const server = await serveSite(root + "/", 0, "127.0.0.1", { maxFileBytes: 4096 });
const port = server.address().port;
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// One request as written, byte for byte: {status, headers, body}; one that
// has no answer in 10 s fails.
function get(path, headers = {}, method = "GET", to = port) {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port: to, path, method, headers, timeout: 10000 }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    req.on("timeout", () => req.destroy(new Error(`no answer to ${path} in 10 s`)));
    req.on("error", reject);
    req.end();
  });
}

function raw(bytes) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1", () => socket.end(bytes));
    let reply = "";
    socket.on("data", (data) => (reply += data));
    socket.on("close", () => resolve(reply));
    socket.on("error", () => resolve(reply));
  });
}

test("a request it cannot make sense of gets 400 and the next one is served", async () => {
  for (const path of ["/%E0%A4%A", "/%", "/%00", "/a%2F..%2F..%2F..%2Fetc%2Fpasswd"]) {
    const bad = await get(path);
    assert.equal(bad.status, 400, path);
    const next = await get("/");
    assert.equal(next.status, 200, `after ${path}`);
    assert.equal(next.body.toString(), page);
  }
  assert.match(await raw("NOT HTTP AT ALL\r\n\r\n"), /^HTTP\/1\.1 400/);
  assert.equal((await get("/")).status, 200, "after a request that is not HTTP");
  assert.equal((await get("/", {}, "POST")).status, 405);
  assert.equal((await get("/nothing-here.js")).status, 404);
});

test("text goes out in the encoding the browser asks for, the same bytes once undone", async () => {
  const cases = [
    ["br, gzip, deflate", "br", brotliDecompressSync],
    ["gzip", "gzip", gunzipSync],
    ["", undefined, (body) => body],
    ["br;q=0, gzip;q=0.5", "gzip", gunzipSync],
  ];
  for (const [accepted, encoding, undo] of cases) {
    const reply = await get("/index.html", { "Accept-Encoding": accepted });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers["content-encoding"], encoding, `Accept-Encoding: ${accepted}`);
    assert.equal(undo(reply.body).toString(), page, `Accept-Encoding: ${accepted}`);
    if (encoding) assert.ok(reply.body.length < page.length / 4, "compressed");
    assert.equal(Number(reply.headers["content-length"]), reply.body.length);
  }
  // Images are compressed already.
  const icon = await get("/icon-192.png", { "Accept-Encoding": "br" });
  assert.equal(icon.headers["content-encoding"], undefined);
  assert.equal(icon.headers["content-type"], "image/png");
  const head = await get("/", { "Accept-Encoding": "gzip" }, "HEAD");
  assert.equal(head.body.length, 0);
  assert.equal(head.headers["content-encoding"], "gzip");
});

test("only regular files inside the site, no larger than the limit", async () => {
  const refused = ["/out.txt", "/out-folder/secret.txt", "/zero.js", "/fifo.js", "/folder",
                   "/large.js"];
  for (const path of refused) {
    const reply = await get(path);
    assert.equal(reply.status, 404, path);
    assert.ok(!reply.body.toString().includes("not for the web"), path);
  }
  const linked = await get("/inside.html");
  assert.equal(linked.status, 200, "a link that stays inside");
  assert.equal(linked.body.toString(), page);
  assert.equal((await get("/folder/")).status, 404, "a folder without an index");
});

test("answers carry an ETag and a Last-Modified, and 304 when they match", async () => {
  for (const accepted of ["br", ""]) {
    const first = await get("/index.html", { "Accept-Encoding": accepted });
    const { etag } = first.headers;
    assert.match(etag, /^"[^"]+"$/);
    assert.ok(!Number.isNaN(Date.parse(first.headers["last-modified"])));
    for (const asked of [{ "If-None-Match": etag }, { "If-None-Match": `"other", W/${etag}` },
                         { "If-Modified-Since": first.headers["last-modified"] }]) {
      const again = await get("/index.html", { "Accept-Encoding": accepted, ...asked });
      assert.equal(again.status, 304, JSON.stringify(asked));
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, etag);
    }
    const stale = await get("/index.html", { "Accept-Encoding": accepted, "If-None-Match": '"other"' });
    assert.equal(stale.status, 200);
    assert.equal(stale.body.length, first.body.length);
  }
  const plain = (await get("/index.html")).headers.etag;
  assert.notEqual((await get("/index.html", { "Accept-Encoding": "br" })).headers.etag, plain,
                  "one tag for two encodings");
});

test("a file's 200 and 304 carry its type and caching headers; refusals say why", async () => {
  writeFileSync(join(root, "notes.bin"), Buffer.from([1, 2, 3]));
  const files = [
    // path, Accept-Encoding, Content-Type, encoding sent
    ["/", "gzip", "text/html; charset=utf-8", "gzip"],
    ["/index.html", "br", "text/html; charset=utf-8", "br"],
    ["/icon-192.png", "br", "image/png", undefined],
    ["/notes.bin", "gzip", "application/octet-stream", undefined],
  ];
  for (const [path, accepted, type, encoding] of files) {
    const ok = await get(path, { "Accept-Encoding": accepted });
    const again = await get(path, { "Accept-Encoding": accepted, "If-None-Match": ok.headers.etag });
    assert.deepEqual([ok.status, again.status], [200, 304], path);
    for (const reply of [ok, again]) {
      assert.equal(reply.headers["content-type"], type, path);
      assert.equal(reply.headers["cache-control"], "no-cache", path);
      assert.equal(reply.headers["x-content-type-options"], "nosniff", path);
      assert.equal(reply.headers.vary, type.startsWith("text/") ? "Accept-Encoding" : undefined, path);
      assert.equal(reply.headers["last-modified"], ok.headers["last-modified"], path);
      assert.equal(reply.headers.etag, ok.headers.etag, path);
    }
    assert.equal(ok.headers["content-encoding"], encoding, path);
  }
  const refusals = [
    // path, method, status, body, Content-Type, Allow
    ["/%", "GET", 400, "bad request\n", "text/plain", undefined],
    ["/nothing-here.js", "GET", 404, "not found\n", "text/plain", undefined],
    ["/", "DELETE", 405, "", undefined, "GET, HEAD"],
  ];
  for (const [path, method, status, body, type, allow] of refusals) {
    const reply = await get(path, {}, method);
    assert.deepEqual([reply.status, reply.body.toString(), reply.headers["content-type"],
                      reply.headers.allow], [status, body, type, allow], `${method} ${path}`);
  }
});

test("compression is done before the server listens, never on a request", async () => {
  const dir = mkdtempSync(join(tmpdir(), "sqx-serve-copies-"));
  writeFileSync(join(dir, "a.js"), "const a = 1;\n".repeat(500));
  const own = await serveSite(dir, 0);
  const at = own.address().port;
  const first = await get("/a.js", { "Accept-Encoding": "br" }, "GET", at);
  assert.equal(first.headers["content-encoding"], "br", "the first request already has its copy");
  // A file changed after the start goes out as it is until its copies are made.
  const changed = "const b = 2;\n".repeat(500);
  writeFileSync(join(dir, "a.js"), changed);
  const next = await get("/a.js", { "Accept-Encoding": "br" }, "GET", at);
  assert.equal(next.headers["content-encoding"], undefined);
  assert.equal(next.body.toString(), changed);
  assert.notEqual(next.headers.etag, first.headers.etag);
  await own.copiesReady();
  const later = await get("/a.js", { "Accept-Encoding": "br" }, "GET", at);
  assert.equal(later.headers["content-encoding"], "br");
  assert.equal(brotliDecompressSync(later.body).toString(), changed);
  own.close();
  rmSync(dir, { recursive: true, force: true });
});

test("a connection that never finishes its request is closed", async () => {
  const own = await serveSite(root, 0, "127.0.0.1", { headersMs: 300, idleMs: 600 });
  const closed = (bytes) => new Promise((resolve) => {
    const socket = connect(own.address().port, "127.0.0.1", () => socket.write(bytes));
    socket.on("error", () => {});
    socket.on("close", () => resolve(true));
    setTimeout(() => resolve(false), 10000).unref();
  });
  const results = await Promise.all([closed(""), closed("GET / HTTP/1.1\r\nHost: x\r\n")]);
  assert.deepEqual(results, [true, true], "silent, half a request");
  own.close();
});

// The server in a process of its own with 96 descriptors: a client that
// holds 150 connections open and silent must not lock out the next one.
test("connections held open by one client leave room for others", async () => {
  const serve = new URL("../../web/serve.mjs", import.meta.url).pathname;
  const child = spawn("sh", ["-c", 'ulimit -n 96 && exec "$0" "$1" "$2" 0', process.execPath, serve, root],
                      { stdio: ["ignore", "pipe", "inherit"] });
  try {
    const address = await new Promise((resolve, reject) => {
      let out = "";
      child.stdout.on("data", (data) => {
        out += data;
        const found = out.match(/127\.0\.0\.1:(\d+)/);
        if (found) resolve(Number(found[1]));
      });
      child.on("exit", () => reject(new Error("the server did not start: " + out)));
    });
    const held = [];
    for (let i = 0; i < 150; i++) {
      const socket = connect(address, "127.0.0.1");
      socket.on("error", () => {});
      held.push(socket);
    }
    await pause(300);
    const reply = await get("/", {}, "GET", address);
    assert.equal(reply.status, 200);
    assert.equal(reply.body.toString(), page);
    for (const socket of held) socket.destroy();
  } finally {
    child.kill();
  }
});

test("the encoding chosen for an Accept-Encoding header", () => {
  const cases = [
    ["gzip, deflate, br, zstd", "br"],
    ["gzip", "gzip"],
    ["GZIP", "gzip"],
    ["identity", "identity"],
    ["br;q=0", "identity"],
    ["*", "br"],
    ["*;q=0, gzip", "gzip"],
    [undefined, "identity"],
  ];
  for (const [header, wanted] of cases) assert.equal(chooseEncoding(header), wanted, String(header));
});

test("a port already taken gives one line and status 1", () => {
  const serve = new URL("../../web/serve.mjs", import.meta.url).pathname;
  const run = spawnSync(process.execPath, [serve, root, String(port)], { encoding: "utf8", timeout: 10000 });
  assert.equal(run.status, 1);
  assert.equal(run.stdout, "");
  const lines = run.stderr.trimEnd().split("\n");
  assert.equal(lines.length, 1, run.stderr);
  assert.match(lines[0], new RegExp(`port ${port} .* is taken`));
});

test.after(() => {
  server.close();
  rmSync(root, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

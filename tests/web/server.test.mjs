// The site's server (web/serve.mjs) as a browser and a careless client meet
// it: bad requests, compression, a port already taken.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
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
const server = await serveSite(root, 0);
const port = server.address().port;

// One request as written, byte for byte: {status, headers, body}.
function get(path, headers = {}, method = "GET") {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path, method, headers }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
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
});

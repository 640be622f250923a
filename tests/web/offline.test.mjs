// The game away from its server: sqx.html opened from disk, the served
// index.html opened from disk, a second visit with no network; and what the
// service worker costs and does: a first visit's bytes, a new build deployed
// under an open page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { pathToFileURL } from "node:url";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import {
  faultsSite, launch, oneFile, served, site, skipUnlessReady, state, waitForMenu, waitForScreen,
  waitForState, watchProblems,
} from "./chromium.mjs";

skipUnlessReady();
const browser = await launch();

// Until the service worker has kept the site and took charge of the page.
const workerInCharge = (page) => page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  while (!navigator.serviceWorker.controller) await new Promise((done) => setTimeout(done, 50));
});
const buildOf = (page) => page.$eval('meta[name="sqx-build"]', (meta) => meta.content);

test("sqx.html opened from disk plays: the menu, then a quit", async () => {
  const page = await browser.newPage();
  const problems = watchProblems(page);
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(oneFile).href, { waitUntil: "load" });
  await waitForMenu(page);
  await page.keyboard.type("3");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.deepEqual(problems, []);
  // Nothing but the page itself and the data it carries.
  assert.deepEqual(requests.filter((url) => !url.startsWith("data:")), [pathToFileURL(oneFile).href]);
  await page.close();
});

// The same page is in the site's zip, without scripts/ and without sqx.html:
// what it says must hold there too.
test("the served index.html opened from disk says in one line that it must be served", async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(site, "index.html")).href, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx !== undefined);
  const notice = await page.$eval("#serve-notice", (p) => ({
    hidden: p.hidden, text: p.textContent, lines: Math.round(p.getBoundingClientRect().height /
                                                             parseFloat(getComputedStyle(p).lineHeight)),
  }));
  assert.equal(notice.hidden, false);
  assert.match(notice.text, /serve this folder with any static web server \(in it, python3 -m http\.server\)/);
  assert.match(notice.text, /sqx\.html, a download of its own, plays from a file/);
  assert.doesNotMatch(notice.text, /scripts\//, "the zip has no scripts");
  assert.equal(notice.lines, 1, "more than one line at 1000 px");
  assert.equal(await page.evaluate(() => window.sqx.state().error), "not served");
  assert.equal(await page.$eval("#fatal", (p) => p.hidden), true, "a failure shown beside it");
  await page.close();
});

// The PNG's width and height, from its header.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString("latin1", 1, 4), "PNG", file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test("installable: a manifest with icons of 192 and 512 px drawn at build time", async () => {
  const manifest = JSON.parse(readFileSync(join(site, "manifest.webmanifest"), "utf8"));
  assert.equal(manifest.display, "standalone");
  assert.equal(manifest.name, "Snurfle Quandrivex");
  for (const size of [192, 512]) {
    const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
    assert.ok(icon, `no ${size} px icon`);
    assert.deepEqual(pngSize(join(site, icon.src)), [size, size]);
  }
  // The worker names this build and every file of the site.
  const worker = readFileSync(join(site, "sw.js"), "utf8");
  assert.match(worker, /const Version = "[0-9a-f]{16}";/);
  for (const name of readdirSync(site).filter((n) => n !== "sw.js")) {
    assert.ok(worker.includes(JSON.stringify(name)), `sw.js does not keep ${name}`);
  }
});

test("after a first visit, a reload with the network off and the server gone plays", async () => {
  const server = await served();
  const page = await browser.newPage();
  const problems = watchProblems(page);
  await page.goto(server.address, { waitUntil: "load" });
  await waitForMenu(page);
  await workerInCharge(page);
  await server.close();
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: "load" });
  await waitForMenu(page);
  await page.keyboard.type("3");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.deepEqual(problems, []);
  await page.close();
});

// The site's size as the server sends it: text in brotli, images as they are.
function compressedSize(root) {
  let total = 0;
  for (const name of readdirSync(root)) {
    const bytes = readFileSync(join(root, name));
    total += [".png"].includes(extname(name)) ? bytes.length
      : brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return total;
}

test("a first visit downloads the site once: the worker keeps what the page fetched", async () => {
  const server = await served();
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.address, { waitUntil: "load" });
  await workerInCharge(page);
  const sent = server.bytesSent();
  const size = compressedSize(site);
  console.log(`first visit: ${sent} bytes sent, the site ${size} bytes compressed`);
  assert.ok(sent < 1.2 * size, `${sent} bytes sent for a site of ${size}`);
  await context.close();
  await server.close();
});

// The first build runs the fault program, which ends at once; the second is
// the game, whose WebAssembly the first one's sqx.js cannot link.
test("a new build deployed under an open page: Play again loads it, the two never mixed", async (t) => {
  if (!existsSync(join(faultsSite, "sqx.wasm"))) return t.skip("no fault site (SQX_WEB_FAULTS_SITE)");
  const root = mkdtempSync(join(tmpdir(), "sqx-update-test-"));
  cpSync(faultsSite, root, { recursive: true });
  const server = await served(root);
  const page = await browser.newPage();
  const problems = watchProblems(page);
  await page.goto(server.address, { waitUntil: "load" });
  await workerInCharge(page);
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  const first = await buildOf(page);
  assert.match(first, /^[0-9a-f]{16}$/);

  for (const name of ["sqx.js", "sqx.wasm"]) copyFileSync(join(site, name), join(root, name));
  const finish = new URL("../../web/finish-site.mjs", import.meta.url).pathname;
  const template = new URL("../../web/sw.js", import.meta.url).pathname;
  const written = spawnSync(process.execPath, [finish, "worker", root, template], { encoding: "utf8" });
  assert.equal(written.status, 0, written.stderr);
  const second = readFileSync(join(root, "sw.js"), "utf8").match(/const Version = "(\w+)"/)[1];
  assert.notEqual(second, first);

  // The page looks for a new build when a game ends; one found, it says so.
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  await page.waitForFunction(() => document.getElementById("update-note").textContent !== "",
                             { timeout: 20000 });
  assert.match(await page.$eval("#update-note", (note) => note.textContent), /new version is ready/);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#play-again")]);
  await waitForScreen(page, "the game's first screen", (rows) => rows.some((row) => row.trim()));
  assert.equal(await state(page), JSON.stringify({ state: "running" }));
  assert.equal(await buildOf(page), second);
  assert.equal(await page.$eval("#fatal", (p) => p.textContent), "");
  assert.deepEqual(problems, []);
  await page.close();
  await server.close();
  rmSync(root, { recursive: true, force: true });
});

test.after(() => browser.close());

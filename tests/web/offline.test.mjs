// The game away from its server: sqx.html opened from disk, the served
// index.html opened from disk, and a second visit with no network.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import {
  launch, oneFile, served, site, skipUnlessReady, waitForMenu, waitForState, watchProblems,
} from "./chromium.mjs";

skipUnlessReady();
const browser = await launch();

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

test("the served index.html opened from disk says in one line that it must be served", async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(site, "index.html")).href, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx !== undefined);
  const notice = await page.$eval("#serve-notice", (p) => ({
    hidden: p.hidden, text: p.textContent, lines: Math.round(p.getBoundingClientRect().height /
                                                             parseFloat(getComputedStyle(p).lineHeight)),
  }));
  assert.equal(notice.hidden, false);
  assert.match(notice.text, /must be served: run scripts\/web .* or open sqx\.html/);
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
  // The worker has kept the site and took charge of the page.
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    while (!navigator.serviceWorker.controller) await new Promise((done) => setTimeout(done, 50));
  });
  await server.close();
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: "load" });
  await waitForMenu(page);
  await page.keyboard.type("3");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.deepEqual(problems, []);
  await page.close();
});

test.after(() => browser.close());

// The web bench: Lighthouse 12's four scores on its mobile settings against
// the project's own server (web/serve.mjs), the metrics behind performance,
// a first visit on a server just started (every byte the server sent, the
// page's and the service worker's, and when the first screen showed), and
// the one-page game's size. Run by scripts/bench --only web after the site is built.
//   node bench/web.mjs [RUNS]   (3 by default; the median is the figure)
import { readFileSync, statSync } from "node:fs";
import { basename } from "node:path";
import { brotliCompressSync, gzipSync } from "node:zlib";
import { lighthouse, launch, oneFile, served, skipUnlessReady } from "../tests/web/chromium.mjs";

skipUnlessReady();
const runs = Number(process.argv[2] || 3);
const Categories = ["performance", "accessibility", "best-practices", "seo"];
const Metrics = [
  ["first-contentful-paint", "FCP"], ["largest-contentful-paint", "LCP"],
  ["total-blocking-time", "TBT"], ["cumulative-layout-shift", "CLS"], ["speed-index", "SI"],
];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1024).toFixed(1) + " KiB";

// A first visit in a fresh browser to a server just started: the page's
// responses' bytes on the wire, every byte the server sent once the service
// worker has kept the site, and the page's clock (from navigation) at its
// first screen.
async function coldLoad() {
  const server = await served();
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const client = await page.createCDPSession();
    await client.send("Network.enable");
    const urls = new Map();
    const sizes = new Map();
    client.on("Network.responseReceived", (e) => urls.set(e.requestId, e.response.url));
    client.on("Network.loadingFinished", (e) => sizes.set(e.requestId, e.encodedDataLength));
    await page.goto(server.address, { waitUntil: "networkidle0" });
    await page.waitForFunction(() => window.sqx && window.sqx.screenText().some((row) => row));
    const firstScreen = await page.evaluate(() => window.sqx.screens().find((s) => s.rows.some((r) => r)).ms);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((done) => setTimeout(done, 50));
    });
    const files = [...sizes].map(([id, bytes]) => [basename(new URL(urls.get(id) || "x:/?").pathname) || "/", bytes]);
    return { files, sent: server.bytesSent(), firstScreen };
  } finally {
    await browser.close();
    await server.close();
  }
}

const cold = [];
for (let visit = 0; visit < 3; visit++) cold.push(await coldLoad());
const { files } = cold[0];
const site = await served();

const scores = Object.fromEntries(Categories.map((c) => [c, []]));
const metrics = Object.fromEntries(Metrics.map(([id]) => [id, []]));
const weights = [];
for (let run = 1; run <= runs; run++) {
  const lhr = await lighthouse(site.address, Categories);
  if (lhr.runtimeError) throw new Error(JSON.stringify(lhr.runtimeError));
  for (const c of Categories) scores[c].push(Math.round(lhr.categories[c].score * 100));
  for (const [id] of Metrics) metrics[id].push(lhr.audits[id].numericValue);
  weights.push(lhr.audits["total-byte-weight"].numericValue);
  console.log(`run ${run}: ` + Categories.map((c) => `${c} ${scores[c][run - 1]}`).join(", "));
}
await site.close();

console.log(`\nLighthouse ${runs} runs, mobile, served by web/serve.mjs (median):`);
for (const c of Categories) console.log(`  ${c.padEnd(15)} ${median(scores[c])}   (runs: ${scores[c].join(" ")})`);
for (const [id, name] of Metrics) {
  const value = median(metrics[id]);
  console.log(`  ${name.padEnd(15)} ${id === "cumulative-layout-shift" ? value.toFixed(3) : Math.round(value) + " ms"}`);
}
console.log(`  total byte weight ${kb(median(weights))}`);

console.log("\nCold load, the page's responses on the wire (brotli where the server compresses):");
for (const [name, bytes] of files) console.log(`  ${name.padEnd(22)} ${String(bytes).padStart(8)}`);
console.log(`  ${"all the page's".padEnd(22)} ${String(files.reduce((sum, [, b]) => sum + b, 0)).padStart(8)}`);
console.log(`  ${"all the server sent".padEnd(22)} ${String(median(cold.map((c) => c.sent))).padStart(8)}` +
            "   (the page's and the service worker's, median of 3)");
console.log(`First screen on a server just started, fresh browser: ${cold.map((c) => Math.round(c.firstScreen)).join(", ")} ms ` +
            "after navigation");

const page = readFileSync(oneFile);
console.log(`\nsqx.html: ${statSync(oneFile).size} bytes (${kb(page.length)}), gzip -9 ${gzipSync(page, { level: 9 }).length}, ` +
            `brotli ${brotliCompressSync(page).length}`);

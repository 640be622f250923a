// What the page tests share: headless Chromium through puppeteer-core (the
// same flags as browser.mjs), the site served by web/serve.mjs, and the
// game's screens read through window.sqx.
//
// The site and the packages come from the environment that CTest sets:
// SQX_WEB_SITE (the served site), SQX_WEB_ONE_FILE (sqx.html),
// SQX_WEB_FAULTS_SITE (the same page around the fault program) and
// SQX_WEB_NODE_MODULES (web/node_modules). A test file exits with 77, which
// CTest counts as skipped, when Chromium or the built site is missing.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";

const here = new URL(".", import.meta.url).pathname;
export const site = process.env.SQX_WEB_SITE || resolve(here, "../../build/web/site");
export const oneFile = process.env.SQX_WEB_ONE_FILE || resolve(here, "../../build/web/sqx.html");
export const faultsSite = process.env.SQX_WEB_FAULTS_SITE || "";
export const modules = process.env.SQX_WEB_NODE_MODULES || resolve(here, "../../web/node_modules");
export const chromiumPath = process.env.SQX_CHROMIUM || "/usr/bin/chromium";
export const require = createRequire(join(modules, "x.js"));

export const { serveSite } = await import(new URL("../../web/serve.mjs", import.meta.url));

export function skipUnlessReady() {
  for (const [what, path] of [["chromium", chromiumPath], ["the site", join(site, "sqx.wasm")],
                              ["puppeteer-core", join(modules, "puppeteer-core")]]) {
    if (!existsSync(path)) {
      console.log(`${what} is missing (${path}): skipped`);
      process.exit(77);
    }
  }
}

export const ChromiumFlags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// A browser with a profile of its own, removed by close().
export async function launch({ width = 1000, height = 700, flags = [] } = {}) {
  const puppeteer = require("puppeteer-core");
  const profile = mkdtempSync(join(tmpdir(), "sqx-page-test-"));
  const args = [...ChromiumFlags, `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
                ...flags];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: false, // --headless is among the arguments, as given
    args,
    userDataDir: profile,
    defaultViewport: { width, height },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A served site for one test file: {address, close(), bytesSent()}, the
// last every byte the server has written so far.
export async function served(root = site) {
  const server = await serveSite(root, 0);
  return {
    address: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    bytesSent: () => server.bytesSent(),
  };
}

// Collects what went wrong in a page: console errors and warnings, page
// errors, failed requests.
export function watchProblems(page) {
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
  return problems;
}

export const screenText = (page) => page.evaluate(() => window.sqx.screenText());

// Waits until `check(rows)` holds for the terminal's rows; gives the rows.
export async function waitForScreen(page, what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let rows = [];
  for (;;) {
    rows = await page.evaluate(() => (window.sqx ? window.sqx.screenText() : []));
    if (rows.length && check(rows)) return rows;
    if (Date.now() > deadline) {
      throw new Error(`no ${what} within ${timeoutMs} ms; the screen:\n${rows.join("\n")}`);
    }
    await new Promise((done) => setTimeout(done, 20));
  }
}

export const isMenu = (rows) =>
  rows[16]?.includes("1. New Game") && rows[17]?.includes("2. Instructions") &&
  rows[18]?.includes("3. Quit");
export const waitForMenu = (page, timeoutMs = 30000) =>
  waitForScreen(page, "menu", isMenu, timeoutMs);

export const state = (page) =>
  page.evaluate(() => (window.sqx ? JSON.stringify(window.sqx.state()) : "not loaded yet"));

export async function waitForState(page, wanted, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let now;
  while ((now = await state(page)) !== wanted) {
    if (Date.now() > deadline) throw new Error(`state() is ${now}, not ${wanted}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// ------------------------------------------------------ a room on screen

// The room as shown: 20 x 10 cells from column 30, row 8 (from 1), with
// Dorvan's "!" and the exit's "$" among them.
export function readRoom(rows) {
  const cells = [];
  let dorvan = null;
  let exit = null;
  for (let y = 0; y < 10; y++) {
    const line = (rows[7 + y] || "").padEnd(49).slice(29, 49);
    cells.push(line);
    if (line.includes("!")) dorvan = { x: line.indexOf("!"), y };
    if (line.includes("$")) exit = { x: line.indexOf("$"), y };
  }
  return { cells, dorvan, exit };
}

export const isRoom = (rows) => rows[0]?.startsWith("Life") && rows[0].includes("Current Level");
export const roomNumber = (rows) => Number(rows[1].match(/(\d+)\s*$/)[1]);

const Moves = [["i", 0, -1], ["j", -1, 0], ["k", 0, 1], ["l", 1, 0]];

// The shortest walk from Dorvan to the exit over what the screen shows as
// floor, as the keys that move him; a walk stops at the last column or row,
// where room play ends.
export function solveRoom({ cells, dorvan, exit }) {
  const key = (c) => c.x + "," + c.y;
  const cameBy = new Map([[key(dorvan), null]]);
  const frontier = [dorvan];
  while (frontier.length) {
    const cell = frontier.shift();
    if (cell.x === exit.x && cell.y === exit.y) {
      const keys = [];
      for (let at = key(cell); cameBy.get(at); at = cameBy.get(at).from) keys.unshift(cameBy.get(at).key);
      return keys;
    }
    if (cell.x === 19 || cell.y === 9) continue;
    for (const [k, dx, dy] of Moves) {
      const next = { x: cell.x + dx, y: cell.y + dy };
      if (next.x < 0 || next.y < 0 || next.x >= 20 || next.y >= 10) continue;
      if (cells[next.y][next.x] === "X" || cameBy.has(key(next))) continue;
      cameBy.set(key(next), { from: key(cell), key: k });
      frontier.push(next);
    }
  }
  return [];
}

// ------------------------------------------------------------ Lighthouse

// Lighthouse 12's report on `url` with its default mobile settings (a
// phone's screen, touch, throttling simulated), for `categories`, in a
// browser of its own: the report's JSON (lhr).
export async function lighthouse(url, categories) {
  const { pathToFileURL } = await import("node:url");
  const { default: run } = await import(pathToFileURL(require.resolve("lighthouse")).href);
  const browser = await launch({ flags: ["--remote-debugging-port=0"] });
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await run(url, { port, output: "json", logLevel: "error",
                                    onlyCategories: categories });
    return result.lhr;
  } finally {
    await browser.close();
  }
}

// The audits of a category that count towards its score and did not pass.
export function failedAudits(lhr, category) {
  return lhr.categories[category].auditRefs
    .filter((ref) => ref.weight > 0)
    .map((ref) => lhr.audits[ref.id])
    .filter((audit) => audit.score !== null && audit.score < 1)
    .map((audit) => `${audit.id}: ${audit.title} (${audit.displayValue || audit.score})`);
}

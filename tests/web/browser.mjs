// The browser tests' hands: serves the site on a free loopback port, opens it
// in headless Chromium through puppeteer-core, and carries out one command a
// line from standard input, answering each on standard output with "ok N"
// and N lines, or "error TEXT".
//
// Usage: node browser.mjs SITE NODE_MODULES
// Commands:
//   open [PATH]     loads the page, or PATH under it (a fresh page each time),
//                   and waits for window.sqx
//   screen          the 25 rows on the terminal (window.sqx.screenText())
//   screens         the screens shown so far: per screen a line "ms", then 25 rows
//   eval EXPR       String(value of EXPR in the page), one line
//   type TEXT       types TEXT, key by key
//   press KEY       presses a key by name ("Escape", "Enter", "Space", "Control+c")
//   click SELECTOR  clicks the element, as the mouse does
//   problems        what went wrong in the page: console errors and warnings,
//                   page errors, failed or refused requests
//   size W H        resizes the window's page area to W x H pixels
//   shot FILE       a screenshot (PNG)
//   downloads DIR   what the page downloads from now on goes into DIR
//   quit            closes the browser and stops the server
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";
import { createInterface } from "node:readline";

const [site, modules] = process.argv.slice(2);
const require = createRequire(join(resolve(modules), "x.js"));
const puppeteer = require("puppeteer-core");
const { serveSite } = await import(new URL("../../web/serve.mjs", import.meta.url));

const server = await serveSite(site, 0);
const address = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), "sqx-web-test-"));
const args = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`, "--window-size=1000,700",
];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
// SQX_WEB_BROWSER=firefox runs the same commands in Firefox (SQX_FIREFOX, by
// default /usr/bin/firefox-esr), for a check by hand; the tests use Chromium.
const firefox = process.env.SQX_WEB_BROWSER === "firefox";
const browser = firefox
  ? await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.SQX_FIREFOX || "/usr/bin/firefox-esr",
      headless: true,
      userDataDir: profile,
      defaultViewport: { width: 1000, height: 700 },
    })
  : await puppeteer.launch({
      executablePath: process.env.SQX_CHROMIUM || "/usr/bin/chromium",
      headless: false, // --headless is among the arguments, as given
      args,
      userDataDir: profile,
      defaultViewport: { width: 1000, height: 700 },
    });

let page = null;
let problems = [];

async function open(path) {
  if (page) await page.close();
  problems = [];
  page = await browser.newPage();
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  await page.goto(address + path, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx !== undefined, { timeout: 10000 });
}

async function press(key) {
  const parts = key.split("+");
  const main = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(main === "Space" ? " " : main);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}

function rowsOf(rows) {
  return rows.map((row) => row.replace(/[\r\n]/g, " "));
}

async function carryOut(line) {
  const space = line.indexOf(" ");
  const verb = space < 0 ? line : line.slice(0, space);
  const rest = space < 0 ? "" : line.slice(space + 1);
  switch (verb) {
    case "open":
      await open(rest);
      return [];
    case "screen":
      return rowsOf(await page.evaluate(() => window.sqx.screenText()));
    case "screens": {
      const screens = await page.evaluate(() => window.sqx.screens());
      return screens.flatMap((s) => [String(s.ms), ...rowsOf(s.rows)]);
    }
    case "eval":
      return [String(await page.evaluate(rest)).replace(/[\r\n]/g, " ")];
    case "type":
      await page.keyboard.type(rest);
      return [];
    case "press":
      await press(rest);
      return [];
    case "click":
      await page.click(rest);
      return [];
    case "problems":
      return problems.map((p) => p.replace(/[\r\n]/g, " "));
    case "size": {
      const [width, height] = rest.split(" ").map(Number);
      await page.setViewport({ width, height });
      return [];
    }
    case "shot":
      await page.screenshot({ path: rest });
      return [];
    case "downloads": {
      const session = await page.createCDPSession();
      await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: rest });
      return [];
    }
    default:
      throw new Error(`unknown command: ${verb}`);
  }
}

async function finish() {
  await browser.close().catch(() => {});
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  if (line === "quit") break;
  try {
    const reply = await carryOut(line);
    process.stdout.write(`ok ${reply.length}\n${reply.map((r) => r + "\n").join("")}`);
  } catch (error) {
    process.stdout.write(`error ${String(error.message || error).replace(/[\r\n]/g, " ")}\n`);
  }
}
await finish();
process.exit(0);

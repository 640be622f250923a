// The page by ear, through a real screen reader: orca, with the speech it
// would make written to a log (harness.py), reading Chromium on a virtual
// display; every key typed with xdotool, as a keyboard does. The screen
// reader switch is turned on, then the menu, the briefing, the first codec
// call and room 1 must be spoken, in that order. Prints what orca said and,
// for each typed screen, the time from its last letter on the page to its
// words in the log.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ChromiumFlags, chromiumPath, isRoom, require, screenText, served,
         skipUnlessReady, waitForMenu, waitForScreen } from "../web/chromium.mjs";
import { logPath, pause, spoken, waitForSpoken } from "./speech.mjs";

skipUnlessReady();
if (!logPath || !process.env.DISPLAY) {
  console.log("no screen reader around (run through harness.py): skipped");
  process.exit(77);
}

const Prompt = "Press any key to continue";
const waitsForKey = (rows) => rows[24]?.trim() === Prompt;

function xdotool(...args) {
  const run = spawnSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${run.stderr || run.error}`);
  return run.stdout.trim();
}

// Chromium on the virtual display, its accessibility tree given to AT-SPI.
async function launch(profile) {
  const puppeteer = require("puppeteer-core");
  const args = [...ChromiumFlags.filter((f) => f !== "--headless"), `--user-data-dir=${profile}`,
                "--force-renderer-accessibility", "--window-position=0,0", "--window-size=1000,760"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromiumPath, headless: false, args,
                            userDataDir: profile, defaultViewport: null });
}

const active = (page) => page.evaluate(() =>
  document.activeElement?.id || document.activeElement?.className || "");

// When (ms since the epoch) the page first showed the words `said` tells,
// that is their last letter, and when it first showed them with the prompt
// under them (the same moment where no prompt follows).
async function shownAt(page, said) {
  const words = said.replace(/\s*Press any key to continue\.?$/, "");
  return page.evaluate((wanted, prompt) => {
    const flat = (rows) => rows.join(" ").replace(/\s+/g, " ");
    const at = (check) => {
      const shown = window.sqx.screens().find((s) => flat(s.rows).includes(wanted) && check(s.rows));
      return shown ? performance.timeOrigin + shown.ms : NaN;
    };
    return { letter: at(() => true), whole: at((rows) => rows[24]?.trim() === prompt) };
  }, words, Prompt);
}

// When the page first showed `rows`, for a screen whose words are not its
// text (a room's).
async function rowsShownAt(page, rows) {
  return page.evaluate((wanted) => {
    const shown = window.sqx.screens().find((s) => s.rows.join("\n") === wanted.join("\n"));
    return shown ? performance.timeOrigin + shown.ms : NaN;
  }, rows);
}

// What the log says of the time from a line's last letter (and from its
// prompt) to its words.
async function latency(what, said, page) {
  const shown = await shownAt(page, said.text);
  const whole = Number.isNaN(shown.whole) ? shown.letter : shown.whole;
  return [what, said.at - shown.letter, said.at - whole];
}

test("orca speaks the menu, the briefing, the first codec call and room 1", async () => {
  const site = await served();
  const profile = mkdtempSync(join(process.env.SQX_READER_DIR || tmpdir(), "chromium-"));
  const browser = await launch(profile);
  const latencies = [];
  const heard = {};
  try {
    const page = (await browser.pages())[0] || (await browser.newPage());
    await page.goto(site.address, { waitUntil: "load" });
    await waitForMenu(page);
    const chromium = xdotool("search", "--sync", "--onlyvisible", "--name", "sqx").split("\n")[0];
    xdotool("windowfocus", "--sync", chromium);

    // Into the game with a click, then the switch by Shift+Tab and Enter
    // and back by Tab, as a keyboard reaches them.
    await clickTerminal(page);
    await tabTo(page, "reader-switch", "shift+Tab");
    const switchedAt = spoken().length;
    xdotool("key", "Return");
    const menu = await waitForSpoken("the menu", (t) => t.includes("1. New Game"), switchedAt);
    heard.menu = menu.text;
    await tabTo(page, "xterm-helper-textarea", "Tab");

    xdotool("type", "1");
    await waitForScreen(page, "the briefing", waitsForKey, 30000);
    const briefing = await waitForSpoken("the briefing", (t) => t.includes("Dorvan, can you hear me?"),
                                         menu.index + 1);
    latencies.push(await latency("briefing", briefing, page));
    heard.briefing = briefing.text;

    xdotool("key", "space");
    const call = await waitForSpoken("the call sign", (t) => t.includes("Codec call"), briefing.index + 1);
    heard.call = [call.text];
    let rows = await waitForScreen(page, "the first line of the call", waitsForKey, 20000);
    let last = call;
    // Each line of the call, spoken once it stands, until room 1.
    for (let line = 1; !isRoom(rows);) {
      if (waitsForKey(rows)) {
        // A line's rows may be told as one announcement or one a row: each
        // row is spoken, in order, the later ones in the same or a later one.
        const lineRows = rows.slice(17, 24).map((r) => r.trim()).filter(Boolean);
        const words = lineRows.join(" ");
        let said = null;
        for (const row of lineRows) {
          const from = said ? said.index : last.index + 1;
          const now = await waitForSpoken(`line ${line} of the call ("${words}")`,
                                          (t) => t.includes(row), from);
          if (!said || now.index !== said.index) heard.call.push(now.text);
          said = now;
        }
        latencies.push(await latency(`call, line ${line}`, said, page));
        last = said;
        line++;
        xdotool("key", "Return");
        const before = rows.join("\n");
        rows = await waitForScreen(page, "the next screen", (now) => now.join("\n") !== before, 20000);
      }
      await pause(50);
      rows = await screenText(page);
    }
    assert.ok(heard.call.length > 1, "no line of the call was spoken");
    assert.ok(heard.call[1].includes("This is Dorvan."), `the first line: ${heard.call[1]}`);

    const room = await waitForSpoken("room 1", (t) => /Room 1\. open: /.test(t), last.index + 1);
    const roomShown = await rowsShownAt(page, rows);
    latencies.push(["room 1", room.at - roomShown, room.at - roomShown]);
    heard.room = [room.text];
    xdotool("type", "k");
    const moved = await waitForSpoken("the move", (t) => t.startsWith("open: ") || t.includes(" open: "),
                                      room.index + 1);
    heard.room.push(moved.text);

    assert.ok(menu.index < briefing.index && briefing.index < call.index &&
              call.index < last.index && last.index < room.index && room.index < moved.index);
  } finally {
    console.log("orca said:");
    for (const [what, text] of Object.entries(heard)) {
      for (const t of [].concat(text)) console.log(`  ${what}: ${t}`);
    }
    console.log("from a typed screen's last letter (and from the whole screen) to its words in the log:");
    const ms = (value) => (Number.isNaN(value) ? "(no longer in screens())" : `${value.toFixed(0)} ms`);
    for (const [what, letter, whole] of latencies) console.log(`  ${what}: ${ms(letter)} (${ms(whole)})`);
    await browser.close().catch(() => {});
    await site.close();
    rmSync(profile, { recursive: true, force: true });
  }
});

async function clickTerminal(page) {
  const at = await page.$eval("#terminal", (t) => {
    const box = t.getBoundingClientRect();
    return { x: window.screenX + window.outerWidth - window.innerWidth + box.x + box.width / 2,
             y: window.screenY + window.outerHeight - window.innerHeight + box.y + box.height / 2 };
  });
  xdotool("mousemove", "--sync", String(Math.round(at.x)), String(Math.round(at.y)), "click", "1");
  await waitFor(async () => (await active(page)).includes("xterm-helper-textarea"),
                "the terminal focused by a click");
}

// Presses `key` until the element named `wanted` has the focus, 10 times at most.
async function tabTo(page, wanted, key) {
  for (let presses = 0; !(await active(page)).includes(wanted); presses++) {
    if (presses === 10) throw new Error(`${key} did not reach ${wanted}; at ${await active(page)}`);
    xdotool("key", key);
    await pause(100);
  }
}

async function waitFor(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`no ${what} within ${timeoutMs} ms`);
    await pause(50);
  }
}

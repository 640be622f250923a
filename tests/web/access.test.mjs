// The page by ear and by keyboard alone: the screen reader switch and what
// the accessibility tree says at each screen, axe-core's findings at the
// menu, in a codec call and in a room, Tab at the end, and Ctrl+C over a
// selection.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  isMenu, isRoom, launch, require, screenText, served, skipUnlessReady, waitForMenu,
  waitForScreen, waitForState, watchProblems,
} from "./chromium.mjs";

skipUnlessReady();
const { AxePuppeteer } = require("@axe-core/puppeteer");
const browser = await launch();
const site = await served();
const Prompt = "Press any key to continue";
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const active = (page) => page.evaluate(() => document.activeElement.id ||
                                              document.activeElement.className);

async function open() {
  const page = await browser.newPage();
  const problems = watchProblems(page);
  await page.goto(site.address, { waitUntil: "load" });
  return { page, problems };
}

// axe-core's violations, each as "rule: what (where)".
async function violations(page) {
  const results = await new AxePuppeteer(page).analyze();
  return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(", ")})`);
}

// Every name and text in the accessibility tree, one string.
async function treeText(page) {
  const names = [];
  const walk = (node) => {
    if (node.name) names.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  return names.join("\n");
}

async function waitForTree(page, what, text, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let tree = "";
  while (!(tree = await treeText(page)).includes(text)) {
    if (Date.now() > deadline) throw new Error(`the tree lacks ${what} ("${text}"):\n${tree}`);
    await pause(50);
  }
}

const announcement = (page) => page.evaluate(() => window.sqx.announcement());
const waitsForKey = (rows) => rows[24]?.trim() === Prompt;

test("by ear: the switch first by Tab and remembered; each screen told; axe finds nothing", async () => {
  const { page, problems } = await open();
  await waitForMenu(page);
  // The page is read from the top: the first control Tab reaches from
  // nowhere is the switch; Shift+Tab from the terminal goes back through the
  // settings (save recording, contrast, text size) to it.
  await page.evaluate(() => document.activeElement.blur());
  for (let presses = 0; presses < 3 && (await active(page)) === ""; presses++) {
    await page.keyboard.press("Tab");
  }
  assert.equal(await active(page), "reader-switch");
  await page.focus(".xterm textarea");
  const back = [];
  await page.keyboard.down("Shift");
  for (let presses = 0; presses < 4; presses++) {
    await page.keyboard.press("Tab");
    back.push(await active(page));
  }
  await page.keyboard.up("Shift");
  assert.deepEqual(back, ["save-recording", "contrast", "text-size", "reader-switch"]);
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "false");
  assert.equal(await announcement(page), "", "told while the switch is off");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "true");
  await waitForTree(page, "the menu", "1. New Game. 2. Instructions. 3. Quit.");
  assert.deepEqual(await violations(page), [], "at the menu");

  // Remembered on the next visit.
  await page.reload({ waitUntil: "load" });
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "true");
  await waitForMenu(page);
  await waitForTree(page, "the menu after a reload", "Snurfle Quandrivex. 1. New Game.");

  await page.focus(".xterm textarea");
  await page.keyboard.type("1");
  // The briefing is told once it is whole, not letter by letter.
  let told = new Set();
  for (let rows = []; !waitsForKey(rows);) {
    rows = await screenText(page);
    told.add(await announcement(page));
    await pause(100);
  }
  await waitForTree(page, "the briefing", "Dorvan, can you hear me?");
  const briefing = await announcement(page);
  assert.match(briefing, /^Dorvan, can you hear me\? .* the Snurfle Horde\. Press any key to continue\.$/);
  told.delete(briefing);
  assert.deepEqual([...told].filter((t) => !t.startsWith("Snurfle Quandrivex.")), [],
                   "told while it was being typed");

  await page.keyboard.press("Space");
  await waitForTree(page, "the call sign", "Codec call.", 15000);
  await waitForScreen(page, "the first line of the call", waitsForKey, 15000);
  await waitForTree(page, "the first line", "This is Dorvan. Press any key to continue.");
  assert.deepEqual(await violations(page), [], "in a codec call");

  // The rest of the call, each line told as it stands.
  let rows = await screenText(page);
  while (!isRoom(rows)) {
    if (waitsForKey(rows)) {
      const line = rows.slice(17, 24).map((r) => r.trim()).filter(Boolean).join(" ");
      await waitForTree(page, "the line", line);
      await page.keyboard.press("Enter");
      await waitForScreen(page, "the next screen", (now) => now.join() !== rows.join(), 15000);
    }
    await pause(50);
    rows = await screenText(page);
  }
  await waitForTree(page, "room 1", "Room 1. open: ");
  const entered = await announcement(page);
  assert.match(entered, /^Room 1\. open: [a-z, ]+; exit: \d+ down, \d+ right$/);
  assert.deepEqual(await violations(page), [], "in a room");
  await page.keyboard.type("k");
  await waitForScreen(page, "Dorvan moved", (now) => now.join() !== rows.join());
  await waitForTree(page, "the line after the move", "open: ");
  const moved = await announcement(page);
  assert.notEqual(moved, entered);
  assert.match(moved, /^open: [a-z, ]+; exit: \d+ down, \d+ right$/, "the room's number again");
  assert.ok((await treeText(page)).includes(moved));
  await page.keyboard.press("Escape");
  await waitForMenu(page);
  assert.deepEqual(problems, []);
  await page.close();
});

test("keyboard alone: Tab leaves the terminal and reaches Play again at the end", async () => {
  const { page, problems } = await open();
  await waitForMenu(page);
  await page.keyboard.type("3");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.equal(await active(page), "play-again");
  // Into the terminal with the mouse, then out again by Tab.
  await page.click("#terminal");
  assert.match(await active(page), /xterm-helper-textarea/);
  let presses = 0;
  while ((await active(page)) !== "play-again" && presses < 5) {
    await page.keyboard.press("Tab");
    presses++;
  }
  assert.equal(await active(page), "play-again", `after ${presses} Tabs`);
  await page.keyboard.press("Enter");
  await waitForState(page, JSON.stringify({ state: "running" }));
  assert.deepEqual(problems, []);
  await page.close();
});

test("Ctrl+C over a selection copies it and the game goes on; without one it quits", async () => {
  const { page, problems } = await open();
  const menu = await waitForMenu(page);
  await page.evaluate(() => {
    window.copied = [];
    document.addEventListener("copy", (event) => {
      window.copied.push(event.clipboardData.getData("text/plain"));
    });
  });
  // Drag across "Dorvan Quillby", row 12 from column 15.
  const cell = await page.evaluate(() => {
    const box = document.querySelector(".xterm-screen").getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width / 80, height: box.height / 25 };
  });
  const at = (column, row) => [cell.left + (column - 0.5) * cell.width, cell.top + (row - 0.5) * cell.height];
  assert.ok(menu[11].includes("Dorvan Quillby"));
  const from = menu[11].indexOf("Dorvan") + 1;
  await page.mouse.move(...at(from, 12));
  await page.mouse.down();
  await page.mouse.move(...at(from + 7, 12), { steps: 5 });
  await page.mouse.move(...at(from + 14, 12), { steps: 5 });
  await page.mouse.up();
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  await pause(300);
  assert.deepEqual(await page.evaluate(() => window.copied), ["Dorvan Quillby"]);
  assert.equal(await page.evaluate(() => JSON.stringify(window.sqx.state())), '{"state":"running"}');
  assert.deepEqual(await page.evaluate(() => window.sqx.typed()), [], "the game was given a key");
  assert.ok(isMenu(await screenText(page)));

  // A click clears the selection; Ctrl+C is then the break it is in a terminal.
  await page.mouse.click(...at(2, 24));
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  await waitForState(page, JSON.stringify({ state: "ended", status: 255 }));
  assert.deepEqual(problems, []);
  await page.close();
});

test.after(async () => {
  await browser.close();
  await site.close();
});

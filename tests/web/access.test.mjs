// The page by ear and by keyboard alone: the screen reader switch (its name,
// the hint on load, the focus hint on it), the game's words in the page's
// log and the accessibility tree at each screen, the read-back keys,
// axe-core's findings at the menu, in a codec call and in a room, Tab at the
// end, and Ctrl+C over a selection.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  isMenu, isRoom, launch, readRoom, require, screenText, served, skipUnlessReady, waitForMenu,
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

test("by ear: the switch first by Tab, named, hinted and remembered; axe finds nothing", async () => {
  const { page, problems } = await open();
  await waitForMenu(page);
  // Said on load: that the switch exists, and how to reach it.
  const hint = await page.$eval("#reader-hint", (p) => p.textContent);
  assert.match(hint, /turn on the Screen reader switch: the page's first control, five presses of Shift\+Tab back from the game/);
  // The page is read from the top: the first control Tab reaches from
  // nowhere is the switch; Shift+Tab from the terminal goes back through the
  // settings (save recording, contrast, text size) and the link to the
  // recordings' view to it, five presses as the hint says.
  await page.evaluate(() => document.activeElement.blur());
  for (let presses = 0; presses < 3 && (await active(page)) === ""; presses++) {
    await page.keyboard.press("Tab");
  }
  assert.equal(await active(page), "reader-switch");
  await page.focus(".xterm textarea");
  const back = [];
  await page.keyboard.down("Shift");
  for (let presses = 0; presses < 5; presses++) {
    await page.keyboard.press("Tab");
    back.push(await active(page));
  }
  await page.keyboard.up("Shift");
  assert.deepEqual(back, ["save-recording", "contrast", "text-size", "watch-link", "reader-switch"]);
  // A Shift+Tab begun on a control (its Shift pressed there) goes on from it,
  // never back into the game.
  for (const [from, to] of [["text-size", "watch-link"], ["watch-link", "reader-switch"]]) {
    await page.focus(`#${from}`);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    assert.equal(await active(page), to, `Shift+Tab from ${from}`);
    if (to === "watch-link") {
      assert.match(await page.$eval("#focus-hint", (p) => p.textContent),
                   /Enter opens "Watch a recording"; to go on playing/);
    }
  }
  // Its name is its words alone, the glyph of its state hidden from the reader.
  const switchNode = (await page.accessibility.snapshot()).children[0].children[0];
  assert.deepEqual([switchNode.role, switchNode.name], ["button", "Screen reader"]);
  // Focus on it, the hint says what a key does there.
  const focusHint = await page.$eval("#focus-hint", (p) => ({ hidden: p.hidden, text: p.textContent }));
  assert.equal(focusHint.hidden, false);
  assert.match(focusHint.text, /Enter or Space presses "Screen reader"; to go on playing, click the game or press Tab/);
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "false");
  assert.equal(await announcement(page), "", "told while the switch is off");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "true");
  await waitForTree(page, "the menu", "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.");
  assert.match(await page.$eval("#reader-hint", (p) => p.textContent), /switch is on/);
  assert.deepEqual(await violations(page), [], "at the menu");

  // Remembered on the next visit.
  await page.reload({ waitUntil: "load" });
  assert.equal(await page.$eval("#reader-switch", (b) => b.getAttribute("aria-pressed")), "true");
  await waitForMenu(page);
  await waitForTree(page, "the menu after a reload", "Snurfle Quandrivex. Menu: 1. New Game.");
  assert.deepEqual(problems, []);
  await page.close();
});

// What the player has been told since announcement number `from`.
const toldSince = (page, from) => page.evaluate((n) => window.sqx.announcements(n), from);

// Until at least `count` announcements came after number `from`; gives them.
async function waitForTold(page, what, from, count = 1, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let told;
  while ((told = await toldSince(page, from)).length < count) {
    if (Date.now() > deadline) throw new Error(`${what}: told only ${JSON.stringify(told)}`);
    await pause(20);
  }
  return told;
}

test("by ear: typed rows told as they complete, each call line, a room read back row by row", async () => {
  const { page, problems } = await open();
  await page.evaluateOnNewDocument(() => localStorage.setItem("sqx.screenReader", "1"));
  await page.reload({ waitUntil: "load" });
  await waitForMenu(page);
  await waitForTree(page, "the menu", "Snurfle Quandrivex. Menu:");
  const atMenu = (await toldSince(page, 0)).length;
  await page.focus(".xterm textarea");
  await page.keyboard.type("1");
  // The briefing's first row is told while the rest is still being typed,
  // not after the whole text stands.
  const [first] = await waitForTold(page, "the briefing's first row", atMenu, 1, 30000);
  assert.match(first, /^Dorvan, can you hear me\?/);
  assert.ok(!waitsForKey(await screenText(page)), "told only once the prompt stood");
  let rows = await waitForScreen(page, "the briefing's prompt", waitsForKey, 60000);
  await waitForTree(page, "the prompt", "Press any key to continue.");
  // Every row of the briefing told once, whole, in order: nothing partial.
  const spoken = (row) => row.trim().replace(/ +/g, " ");
  const briefing = rows.slice(0, 24).map(spoken).filter(Boolean);
  const told = (await toldSince(page, atMenu)).join(" ");
  assert.equal(told, briefing.join(" ") + " Press any key to continue.");

  await page.keyboard.press("Space");
  await waitForTree(page, "the call sign", "Codec call.", 15000);
  await waitForScreen(page, "the first line of the call", waitsForKey, 15000);
  await waitForTree(page, "the first line", "This is Dorvan.");
  assert.deepEqual(await violations(page), [], "in a codec call");

  // The rest of the call: each line's rows told by the time it waits.
  rows = await screenText(page);
  while (!isRoom(rows)) {
    if (waitsForKey(rows)) {
      const line = rows.slice(16, 24).map(spoken).filter(Boolean);
      const heard = await toldSince(page, 0);
      for (const row of line) {
        assert.ok(heard.some((words) => words.includes(row)), `"${row}" untold`);
      }
      await page.keyboard.press("Enter");
      await waitForScreen(page, "the next screen", (now) => now.join() !== rows.join(), 15000);
    }
    await pause(50);
    rows = await screenText(page);
  }
  await waitForTree(page, "room 1", "Room 1. open: ");
  assert.equal(await announcement(page), "Room 1. open: down; exit: 9 down, 17 right");
  assert.deepEqual(await violations(page), [], "in a room");

  // A wall, "?" for the last words again, a move, and "r": the room row by
  // row, then where Dorvan and the exit are; neither key reaches the game.
  const steps = [
    ["j", ["wall; open: down; exit: 9 down, 17 right"]],
    ["?", ["wall; open: down; exit: 9 down, 17 right"]],
    ["k", ["open: up, down; exit: 8 down, 17 right"]],
  ];
  for (const [key, expected] of steps) {
    const from = (await toldSince(page, 0)).length;
    await page.keyboard.type(key);
    assert.deepEqual(await waitForTold(page, `the words for ${key}`, from), expected, key);
  }
  const before = await screenText(page);
  const from = (await toldSince(page, 0)).length;
  await page.keyboard.type("r");
  // All in one batch: the ten rows, then the places.
  const readBack = await waitForTold(page, "the room read back", from, 11);
  assert.equal(readBack.length, 11);
  const { cells } = readRoom(before);
  readBack.slice(0, 10).forEach((row, y) => {
    assert.ok(row.startsWith(`row ${y + 1}: `), row);
    assert.equal(row.includes("you"), cells[y].includes("!"), row);
  });
  assert.equal(readBack[10], "you: column 2, row 2; exit: column 19, row 10");
  assert.deepEqual(await screenText(page), before, "r moved Dorvan");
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

// The page on a phone: a 390 x 844 touch screen, played through the key bar
// alone, and the same page held sideways.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  isMenu, isRoom, launch, readRoom, roomNumber, screenText, served, skipUnlessReady, solveRoom,
  state, waitForMenu, waitForScreen, waitForState, watchProblems,
} from "./chromium.mjs";

skipUnlessReady();
const browser = await launch();
const site = await served();
const Portrait = { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };
const Landscape = { ...Portrait, width: 844, height: 390 };
const Prompt = "Press any key to continue";

async function openPhone(viewport = Portrait) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = watchProblems(page);
  await page.goto(site.address, { waitUntil: "load" });
  return { page, problems };
}

const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const same = (a, b) => a.join("\n") === b.join("\n");

// Taps a key of the bar and waits until the screen is no longer `before`.
async function tapAndWait(page, key, before, what) {
  await page.tap(`#keybar [data-key="${key}"]`);
  return waitForScreen(page, what, (rows) => !same(rows, before));
}

function layout(page) {
  return page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    return {
      terminal: box(document.querySelector(".xterm-screen")),
      keybar: box(document.getElementById("keybar")),
      keys: [...document.querySelectorAll("#keybar .key")].map((key) => ({
        key: key.dataset.key, ...box(key), touchAction: getComputedStyle(key).touchAction,
      })),
      fontSize: parseFloat(getComputedStyle(document.querySelector(".xterm-rows")).fontSize),
      rotateHint: getComputedStyle(document.getElementById("rotate-hint")).display !== "none",
      scrolls: document.scrollingElement.scrollHeight > innerHeight ||
               document.scrollingElement.scrollWidth > innerWidth,
      inputMode: document.querySelector(".xterm textarea").getAttribute("inputmode"),
      width: innerWidth,
      height: innerHeight,
    };
  });
}

const inside = (box, { width, height }) =>
  box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5;
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test("upright: the terminal across the whole width, the bar below it, keys of 44 px at least", async () => {
  const { page } = await openPhone();
  await waitForMenu(page);
  const seen = await layout(page);
  assert.ok(seen.terminal.width >= 0.95 * seen.width, `terminal ${seen.terminal.width} px wide`);
  assert.ok(seen.keybar.top >= seen.terminal.bottom, "the bar is below the terminal");
  assert.ok(seen.rotateHint, "no hint that sideways gives larger text");
  assert.ok(!seen.scrolls, "the page scrolls");
  assert.equal(seen.keys.length, 10);
  for (const key of seen.keys) {
    assert.ok(key.width >= 44 && key.height >= 44, `${key.key}: ${key.width} x ${key.height}`);
    assert.ok(inside(key, seen), `${key.key} is off the screen`);
    assert.equal(key.touchAction, "manipulation", `${key.key} can be double-tapped to zoom`);
  }
  // The soft keyboard stays closed until its key asks for it.
  assert.equal(seen.inputMode, "none");
  await page.tap('#keybar [data-key="typing"]');
  assert.equal(await page.evaluate(() => document.querySelector(".xterm textarea").getAttribute("inputmode")), "text");
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains("xterm-helper-textarea")), true);
  await page.tap('#keybar [data-key="typing"]');
  assert.equal(await page.evaluate(() => document.querySelector(".xterm textarea").getAttribute("inputmode")), "none");
  // The screen's words, at a size to read, under the bar.
  const caption = await page.$eval("#caption", (p) => ({
    text: p.textContent, fontSize: parseFloat(getComputedStyle(p).fontSize),
    top: p.getBoundingClientRect().top, bottom: p.getBoundingClientRect().bottom,
  }));
  assert.equal(caption.text, "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.");
  assert.ok(caption.fontSize >= 12 && caption.top >= seen.keybar.bottom && caption.bottom <= seen.height);
  console.log(`upright (${seen.width} x ${seen.height}): font ${seen.fontSize} px`);
  await page.close();
});

test("sideways: terminal and bar side by side, all on the screen, the text larger", async () => {
  const { page } = await openPhone(Landscape);
  await waitForMenu(page);
  const seen = await layout(page);
  assert.ok(!seen.scrolls, "the page scrolls");
  assert.ok(inside(seen.terminal, seen) && inside(seen.keybar, seen), JSON.stringify(seen));
  assert.ok(!overlap(seen.terminal, seen.keybar), "the bar covers the terminal");
  assert.ok(!seen.rotateHint);
  assert.ok(seen.fontSize >= 12, `font ${seen.fontSize} px`);
  for (const key of seen.keys) assert.ok(key.width >= 44 && key.height >= 44, key.key);
  console.log(`sideways (${seen.width} x ${seen.height}): font ${seen.fontSize} px`);
  await page.close();
});

test("a tap gives the game the very bytes the physical key gives", async () => {
  const { page, problems } = await openPhone();
  const menu = await waitForMenu(page);
  // The menu takes only 1, 2 and 3; it draws itself again for any other key.
  const keys = [["esc", "Escape"], ["up", "i"], ["left", "j"], ["down", "k"], ["right", "l"], ["go", "Enter"]];
  for (const [key] of keys) await page.tap(`#keybar [data-key="${key}"]`);
  await pause(200);
  const tapped = await page.evaluate(() => window.sqx.typed());
  for (const [, name] of keys) await page.keyboard.press(name);
  await pause(200);
  const both = await page.evaluate(() => window.sqx.typed());
  assert.deepEqual(tapped, [0x1b, 0x69, 0x6a, 0x6b, 0x6c, 0x0d]);
  assert.deepEqual(both.slice(tapped.length), tapped);
  assert.ok(isMenu(await screenText(page)));

  const instructions = await tapAndWait(page, "two", menu, "the instructions");
  assert.equal(instructions[24].trim(), Prompt);
  await tapAndWait(page, "go", instructions, "the menu again");
  await waitForMenu(page);
  await page.keyboard.press("2");
  await waitForScreen(page, "the instructions", (rows) => rows[24].trim() === Prompt);
  await page.keyboard.press("Enter");
  await waitForMenu(page);
  const all = await page.evaluate(() => window.sqx.typed());
  assert.deepEqual(all.slice(-4), [0x32, 0x0d, 0x32, 0x0d]);

  // A soft keyboard's text that comes as keydown 229 and then plain text,
  // with no composition.
  const client = await page.createCDPSession();
  await client.send("Input.dispatchKeyEvent", { type: "rawKeyDown", windowsVirtualKeyCode: 229, key: "Unidentified" });
  await client.send("Input.insertText", { text: "2" });
  await client.send("Input.dispatchKeyEvent", { type: "keyUp", windowsVirtualKeyCode: 229, key: "Unidentified" });
  await waitForScreen(page, "the instructions from the soft keyboard", (rows) => rows[24].trim() === Prompt);
  assert.deepEqual((await page.evaluate(() => window.sqx.typed())).slice(-1), [0x32]);
  assert.deepEqual(problems, []);
  await page.close();
});

// Upright, a room shows under the key bar too, on the screen, in cells
// well over twice the terminal's.
async function checkRoomView(page, rows) {
  const view = await page.$eval("#room-view", (pre) => ({
    text: pre.textContent, shown: !pre.hidden, box: pre.getBoundingClientRect().toJSON(),
    width: innerWidth, height: innerHeight,
    terminalCell: document.querySelector(".xterm-screen").getBoundingClientRect().width / 80,
  }));
  assert.ok(view.shown, "no room view");
  assert.equal(view.text, readRoom(rows).cells.join("\n"));
  assert.ok(view.box.left >= 0 && view.box.right <= view.width && view.box.bottom <= view.height,
            `room view ${JSON.stringify(view.box)}`);
  assert.ok(view.box.width / 20 >= 2.5 * view.terminalCell,
            `cells of ${view.box.width / 20} px, the terminal's ${view.terminalCell} px`);
  console.log(`room view: ${Math.round(view.box.width)} x ${Math.round(view.box.height)} px`);
}

test("a key held down repeats until it is let go, as a keyboard's does", async () => {
  // Let go by lifting the finger, or by sliding the pointer off the key.
  const lettingGo = [
    ["lifted", {
      press: (page, x, y) => page.touchscreen.touchStart(x, y),
      release: (page) => page.touchscreen.touchEnd(),
    }],
    ["slid off", {
      press: async (page, x, y) => {
        await page.mouse.move(x, y);
        await page.mouse.down();
      },
      // The button stays down: only leaving the key lets it go.
      release: (page, x) => page.mouse.move(x, 5),
      done: (page) => page.mouse.up(),
    }],
  ];
  for (const [how, { press, release, done }] of lettingGo) {
    const { page, problems } = await openPhone();
    await waitForState(page, JSON.stringify({ state: "running" }));
    const box = await page.$eval('#keybar [data-key="up"]', (key) => key.getBoundingClientRect().toJSON());
    await press(page, box.x + box.width / 2, box.y + box.height / 2);
    await pause(1000);
    await release(page, box.x + box.width / 2);
    await pause(100);
    const held = await page.evaluate(() => window.sqx.typed());
    await pause(400);
    const later = await page.evaluate(() => window.sqx.typed());
    assert.ok(held.every((byte) => byte === 0x69), `${how}: ${JSON.stringify(held)}`);
    // 1 at once, 1 at 400 ms, then one each 60 ms: about 11 in a second, and
    // 3 at least however slow the machine.
    assert.ok(held.length >= 3, `${how}: ${held.length} bytes in a second's hold`);
    console.log(`a second's hold, ${how}: ${held.length} bytes`);
    assert.equal(later.length, held.length, `${how}: it went on after the key was let go`);
    await done?.(page);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a whole game played through the key bar alone", async () => {
  const start = Date.now();
  const { page, problems } = await openPhone();
  let rows = await waitForMenu(page);
  rows = await tapAndWait(page, "one", rows, "the briefing");
  const rooms = [];
  let taps = 1;
  for (;;) {
    if (isMenu(rows) && rooms.length === 10) break;
    if (rows[24]?.trim() === Prompt) {
      rows = await tapAndWait(page, "go", rows, "the screen after the prompt");
      taps++;
    } else if (isRoom(rows) && readRoom(rows).dorvan) {
      const room = roomNumber(rows);
      assert.equal(room, rooms.length + 1, "rooms in order");
      if (room === 1) await checkRoomView(page, rows);
      rooms.push(room);
      const walk = solveRoom(readRoom(rows));
      assert.ok(walk.length > 0, `no way out of room ${room}`);
      const names = { i: "up", j: "left", k: "down", l: "right" };
      for (const key of walk) {
        rows = await tapAndWait(page, names[key], rows, `room ${room} after ${names[key]}`);
        taps++;
      }
      // Past the exit: wait for what follows the room.
      rows = await waitForScreen(page, `what follows room ${room}`,
                                 (now) => !isRoom(now) || roomNumber(now) !== room, 20000);
    } else {
      await pause(50);
      rows = await screenText(page);
    }
  }
  assert.deepEqual(rooms, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  await page.tap('#keybar [data-key="three"]');
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  // The game is over: the keys show that they do nothing, Play again is live.
  const keys = () => page.$$eval("#keybar .key", (all) => all.map((key) => key.disabled));
  assert.deepEqual(await keys(), Array(10).fill(true));
  await page.tap("#play-again");
  await waitForState(page, JSON.stringify({ state: "running" }));
  assert.deepEqual(await keys(), Array(10).fill(false));
  assert.deepEqual(problems, []);
  console.log(`whole game on the phone: ${taps} taps, ${Date.now() - start} ms`);
  await page.close();
});

test.after(async () => {
  await browser.close();
  await site.close();
});

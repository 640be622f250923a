// The "Watch a recording" view with a real game recorded for it: the built
// sqx played to room 2 under --record in tmux, with a marker where each room
// was drawn (unless the game wrote its own). Its chapters, the time a jump
// to one takes to show (printed), keys, pause and speed, recordings named
// in the address or picked from disk, a second visit with no network,
// axe-core, and the view inside sqx.html.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { isMenu, launch, oneFile, require, served, site, skipUnlessReady, waitForMenu, watchProblems } from "./chromium.mjs";
import { castEvents, recordGame, withRoomMarkers } from "./record-game.mjs";

skipUnlessReady();
const sqx = process.env.SQX_PROGRAM || "";
if (!existsSync(sqx) || !existsSync(join(site, "watch.html"))) {
  console.log(`sqx (SQX_PROGRAM=${sqx}) or watch.html is missing: skipped`);
  process.exit(77);
}
try {
  execFileSync("tmux", ["-V"], { stdio: "ignore" });
} catch {
  console.log("tmux is missing: skipped");
  process.exit(77);
}
const { AxePuppeteer } = require("@axe-core/puppeteer");

// The recording, beside a copy of the site.
const root = mkdtempSync(join(tmpdir(), "sqx-watch-test-"));
cpSync(site, root, { recursive: true });
const recorded = join(root, "recorded.cast");
const rooms = await recordGame(sqx, recorded, { rooms: 2 });
const raw = readFileSync(recorded, "utf8");
const ownMarkers = castEvents(raw).some((event) => event[1] === "m");
const cast = join(root, "game.cast");
writeFileSync(cast, ownMarkers ? raw : withRoomMarkers(raw, rooms));
rmSync(recorded);
console.log(`recorded ${castEvents(raw).length} events, ${ownMarkers ? "with the game's" : "with added"} markers`);
const roomRows = (number) => rooms.find((room) => room.room === number).rows;

const browser = await launch();
const server = await served(root);
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const watchState = (page) => page.evaluate(() => window.sqxWatch.state());
const screen = (page) => page.evaluate(() => window.sqxWatch.screenText());

async function open(path, context = browser) {
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(server.address + path, { waitUntil: "load" });
  return { page, problems };
}

async function settled(page, timeoutMs = 10000) {
  await page.waitForFunction(() => !["empty", "loading"].includes(window.sqxWatch.state().state),
                             { timeout: timeoutMs });
  return watchState(page);
}

// The player's rows as tmux showed them when the room was drawn, trailing
// blank rows left out.
const trimmed = (rows) => {
  const kept = rows.map((row) => row.replace(/\s+$/, ""));
  while (kept.length && kept[kept.length - 1] === "") kept.pop();
  return kept;
};

async function waitForRows(page, what, rows, timeoutMs = 10000) {
  const wanted = JSON.stringify(trimmed(rows));
  try {
    await page.waitForFunction((w) => {
      const kept = window.sqxWatch.screenText();
      while (kept.length && kept[kept.length - 1] === "") kept.pop();
      return JSON.stringify(kept) === w;
    }, { timeout: timeoutMs, polling: "raf" }, wanted);
  } catch {
    assert.fail(`no ${what}; the player shows:\n${(await screen(page)).join("\n")}\nnot:\n${rows.join("\n")}`);
  }
}

// Clicks a chapter and waits for its screen; gives the milliseconds from the
// click to the frame that shows it, on the page's clock.
async function jumpTo(page, label, rows) {
  const ms = await page.evaluate((label, wanted) => new Promise((done, failed) => {
    const button = [...document.querySelectorAll("#chapter-list button")]
      .find((b) => b.firstChild.textContent === label);
    if (!button) return failed(new Error(`no chapter ${label}`));
    const shows = () => {
      const kept = window.sqxWatch.screenText();
      while (kept.length && kept[kept.length - 1] === "") kept.pop();
      return JSON.stringify(kept) === wanted;
    };
    const start = performance.now();
    const deadline = start + 10000;
    button.click();
    const look = () => {
      if (shows()) done(performance.now() - start);
      else if (performance.now() > deadline) done(-1);
      else requestAnimationFrame(look);
    };
    look();
  }), label, JSON.stringify(trimmed(rows)));
  if (ms < 0) {
    assert.fail(`no ${label} after its chapter; the player shows:\n${(await screen(page)).join("\n")}`);
  }
  return ms;
}

test("a recording beside the site: its rooms as chapters, each shown as the game drew it", async () => {
  const { page, problems } = await open("watch.html?cast=game.cast");
  const state = await settled(page);
  assert.equal(state.state, "ready", state.error);
  assert.deepEqual(state.chapters.filter((label) => /^Room \d+$/.test(label)), ["Room 1", "Room 2"]);
  const seeks = [];
  for (const [label, number] of [["Room 2", 2], ["Room 1", 1], ["Room 2", 2]]) {
    seeks.push(await jumpTo(page, label, roomRows(number)));
  }
  console.log(`a jump to a chapter shows its room in ${seeks.map((ms) => ms.toFixed(1)).join(", ")} ms`);
  assert.equal(await page.evaluate(() => window.sqxWatch.playing()), false, "a jump started the playback");

  // The player's own keys: "[" and "]" go to the chapter before and after.
  await page.focus("#player .ap-wrapper");
  await page.keyboard.press("[");
  await waitForRows(page, "room 1 after [", roomRows(1));
  await page.keyboard.press("]");
  await waitForRows(page, "room 2 after ]", roomRows(2));
  assert.deepEqual(problems, []);
  await page.close();
});

// How far the player's clock goes in `ms` of the page's, over its own.
async function rate(page, ms) {
  return page.evaluate((ms) => new Promise((done) => {
    const from = [performance.now(), window.sqxWatch.time()];
    setTimeout(() => done((window.sqxWatch.time() - from[1]) * 1000 / (performance.now() - from[0])), ms);
  }), ms);
}

test("pause holds the screen and the time; a new speed keeps the place and plays that much faster", async () => {
  const { page, problems } = await open("watch.html?cast=game.cast");
  assert.equal((await settled(page)).state, "ready");
  // From the start of the recording, which is the game typing its splash.
  await page.click("#play-pause");
  await page.waitForFunction(() => window.sqxWatch.playing() && window.sqxWatch.time() > 0.5);
  assert.equal(await page.$eval("#play-pause", (b) => b.textContent), "Pause");
  const normal = await rate(page, 1000);
  await page.click("#play-pause");
  await page.waitForFunction(() => !window.sqxWatch.playing());
  assert.equal(await page.$eval("#play-pause", (b) => b.textContent), "Play");
  const held = [await page.evaluate(() => window.sqxWatch.time()), await screen(page)];
  await pause(500);
  assert.deepEqual([await page.evaluate(() => window.sqxWatch.time()), await screen(page)], held,
                   "it went on while paused");

  // A new speed while paused: the same place, still paused.
  await page.select("#speed", "4");
  await waitForRows(page, "the paused screen after a new speed", held[1]);
  const at = await page.evaluate(() => window.sqxWatch.time());
  assert.ok(Math.abs(at - held[0]) < 0.05, `at ${at} s, not ${held[0]} s`);
  assert.equal(await page.evaluate(() => window.sqxWatch.playing()), false);
  await page.click("#play-pause");
  await page.waitForFunction(() => window.sqxWatch.playing());
  const fast = await rate(page, 1000);
  console.log(`the player's clock at 1x: ${normal.toFixed(2)} s a second, at 4x: ${fast.toFixed(2)}`);
  assert.ok(normal > 0.5 && normal < 1.5, `${normal} s a second at 1x`);
  assert.ok(fast > 2.5 && fast < 5.5, `${fast} s a second at 4x`);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a recording picked from disk plays; what is not one, or is not beside the site, is refused", async () => {
  const { page, problems } = await open("watch.html");
  assert.deepEqual(await watchState(page), { state: "empty" });
  const input = await page.$("#cast-file");
  await input.uploadFile(cast);
  const state = await settled(page);
  assert.equal(state.state, "ready", state.error);
  assert.equal(state.name, "game.cast");
  assert.equal(await page.$eval("#watch-status", (s) => s.textContent), `game.cast: ${state.chapters.length} chapters.`);
  await jumpTo(page, "Room 2", roomRows(2));
  const notACast = join(root, "notes.cast");
  writeFileSync(notACast, "this is not a recording\n");
  await input.uploadFile(notACast);
  await page.waitForFunction(() => window.sqxWatch.state().state === "failed");
  assert.match(await page.$eval("#watch-status", (s) => s.textContent),
               /^This recording cannot be played: it is not a recording/);
  // Nothing of the one before is left to play.
  assert.deepEqual([await page.$eval("#chapters", (c) => c.hidden), await page.$eval("#play-pause", (b) => b.disabled),
                    await page.$$eval("#player .ap-wrapper", (all) => all.length)], [true, true, 0]);
  assert.deepEqual(problems, []);
  await page.close();

  // Names in the address: only a file beside the page, fetched from there.
  const outside = "only a .cast file beside this page can be named (letters, digits, '.', '_' and '-')";
  for (const [name, error] of [
    ["../game.cast", outside], ["%2e%2e/game.cast", outside], ["sub/game.cast", outside],
    ["%2Fgame.cast", outside], ["//127.0.0.2/game.cast", outside], ["http://127.0.0.2/game.cast", outside],
    ["javascript:alert(1)//.cast", outside], [".game.cast", outside], ["game.cast.txt", outside],
    ["game..cast", outside], ["", outside], ["missing.cast", "missing.cast is not there (404)"],
  ]) {
    const viewer = await browser.newPage();
    const asked = [];
    viewer.on("request", (request) => asked.push(new URL(request.url()).pathname));
    await viewer.goto(server.address + "watch.html?cast=" + name, { waitUntil: "load" });
    const now = await settled(viewer);
    assert.equal(now.state, "failed", `${name}: ${JSON.stringify(now)}`);
    assert.equal(now.error, error, name);
    const expected = error === outside ? [] : ["/missing.cast"];
    assert.deepEqual(asked.filter((path) => path.endsWith(".cast")), expected, name);
    await viewer.close();
  }
});

// Until the service worker has kept the site and took charge of the page.
const workerInCharge = (page) => page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  while (!navigator.serviceWorker.controller) await new Promise((done) => setTimeout(done, 50));
});

test("after a first visit the view and the recording it played come back with no network", async () => {
  const second = await served(root);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = watchProblems(page);
  const address = second.address + "watch.html?cast=game.cast";
  await page.goto(address, { waitUntil: "load" });
  await workerInCharge(page);
  // Fetched again now that the worker is in charge, so that it keeps a copy.
  await page.reload({ waitUntil: "load" });
  assert.equal((await settled(page)).state, "ready");
  await second.close();
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: "load" });
  const state = await settled(page);
  assert.equal(state.state, "ready", state.error);
  const ms = await jumpTo(page, "Room 2", roomRows(2));
  console.log(`offline, a jump to Room 2 shows it in ${ms.toFixed(1)} ms`);
  // The player's files came from the worker's cache, not from a server.
  assert.deepEqual(problems, []);
  await context.close();
});

// axe-core's violations, each as "rule: what (where)".
async function violations(page) {
  const results = await new AxePuppeteer(page).analyze();
  return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(", ")})`);
}

test("axe-core finds nothing in the view, empty or playing; its link leads back to the game", async () => {
  const { page, problems } = await open("watch.html");
  assert.match(await page.title(), /^Watch a recording - Snurfle Quandrivex$/);
  assert.deepEqual(await violations(page), [], "with no recording");
  await page.goto(server.address + "watch.html?cast=game.cast", { waitUntil: "load" });
  assert.equal((await settled(page)).state, "ready");
  await jumpTo(page, "Room 1", roomRows(1));
  assert.deepEqual(await violations(page), [], "at a chapter");
  await page.click("#play-pause");
  await page.waitForFunction(() => window.sqxWatch.playing());
  assert.deepEqual(await violations(page), [], "playing");
  // Every control has a name a screen reader says.
  const names = await page.$$eval("#choices input, #choices select, #choices button, #chapter-list button",
                                  (all) => all.map((control) => control.labels?.[0]?.textContent || control.textContent));
  assert.ok(names.every((name) => name.trim()), JSON.stringify(names));
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#back")]);
  await waitForMenu(page);
  assert.deepEqual(problems, []);
  await page.close();
});

test("the game's page links to the view, and sqx.html carries the view with the player inside", async () => {
  const { page, problems } = await open("");
  await waitForMenu(page);
  await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#watch-link")]);
  assert.equal(new URL(page.url()).pathname, "/watch.html");
  await page.close();

  const single = await browser.newPage();
  const singleProblems = watchProblems(single);
  const requests = [];
  single.on("request", (request) => requests.push(request.url()));
  await single.goto(pathToFileURL(oneFile).href, { waitUntil: "load" });
  await waitForMenu(single);
  await Promise.all([single.waitForNavigation({ waitUntil: "load" }), single.click("#watch-link")]);
  assert.match(single.url(), /^blob:/);
  await (await single.$("#cast-file")).uploadFile(cast);
  assert.equal((await settled(single)).state, "ready");
  await jumpTo(single, "Room 2", roomRows(2));
  await Promise.all([single.waitForNavigation({ waitUntil: "load" }), single.click("#back")]);
  assert.equal(single.url(), pathToFileURL(oneFile).href);
  assert.ok(isMenu(await waitForMenu(single)));
  // Nothing but the page, the view it made and the data they carry.
  const fetched = requests.filter((url) => !/^(data|blob):/.test(url));
  assert.deepEqual([...new Set(fetched)], [pathToFileURL(oneFile).href]);
  assert.deepEqual(problems, []);
  assert.deepEqual(singleProblems, []);
  await single.close();
});

test.after(async () => {
  await browser.close();
  await server.close();
  rmSync(root, { recursive: true, force: true });
});

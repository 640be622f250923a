// The page played by ear alone: a player who reads only what the screen
// reader line tells (the game's own words, from console/Announcer.cpp),
// never the terminal's rows, finishes a whole game: the menu, the briefing,
// every codec call, all ten rooms steered by the room read row by row ("r")
// and the ways each move tells, the teaser and the end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, served, skipUnlessReady, solveRoom, waitForState, watchProblems } from "./chromium.mjs";

skipUnlessReady();
const browser = await launch();
const site = await served();
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// The player's ear: the announcements one at a time, in order.
function listener(page) {
  const heard = [];
  let read = 0;
  return {
    heard,
    async next(timeoutMs = 15000) {
      const deadline = Date.now() + timeoutMs;
      while (read === heard.length) {
        heard.push(...await page.evaluate((from) => window.sqx.announcements(from), heard.length));
        if (read < heard.length) break;
        if (Date.now() > deadline) return "";
        await pause(20);
      }
      return heard[read++];
    },
  };
}

// "row 3: wall, 3 open, you" as cells: X wall, " " open, "!" Dorvan, "$" exit.
function rowCells(words) {
  const glyphs = { wall: "X", open: " ", you: "!", exit: "$" };
  return words.slice(words.indexOf(": ") + 2).split(", ").map((run) => {
    const [, count, name] = run.match(/^(?:(\d+) )?(\w+)$/);
    assert.ok(name in glyphs, run);
    return glyphs[name].repeat(Number(count || 1));
  }).join("");
}

// "you: column 2, row 1; exit: column 19, row 10" as cells from 0.
function places(words) {
  const at = (name) => {
    const [, x, y] = words.match(new RegExp(`${name}: column (\\d+), row (\\d+)`));
    return { x: Number(x) - 1, y: Number(y) - 1 };
  };
  return { dorvan: at("you"), exit: at("exit") };
}

const Moves = { i: [0, -1], j: [-1, 0], k: [0, 1], l: [1, 0] };

// The ways open from `at`, as a move's words say them.
function openWays(cells, at) {
  const ways = [["up", 0, -1], ["down", 0, 1], ["left", -1, 0], ["right", 1, 0]]
    .filter(([, dx, dy]) => {
      const [x, y] = [at.x + dx, at.y + dy];
      return x >= 0 && y >= 0 && x < 20 && y < 10 && cells[y][x] !== "X";
    })
    .map(([name]) => name);
  return "open: " + (ways.length ? ways.join(", ") : "none");
}

test("a player who only reads the announcements finishes a whole game", async () => {
  const page = await browser.newPage();
  const problems = watchProblems(page);
  await page.goto(site.address, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx?.state().state === "running");
  await page.click("#reader-switch");
  await page.focus(".xterm textarea");
  const ear = listener(page);
  const key = (text) => page.keyboard.type(text);
  let menus = 0;
  let calls = 0;
  let prompts = 0;
  const rooms = [];
  for (;;) {
    const words = await ear.next(30000);
    assert.ok(words, `nothing more after: ${ear.heard.at(-1)}`);
    if (words.startsWith("Snurfle Quandrivex. Menu: 1. New Game.")) {
      await key(menus++ === 0 ? "1" : "3");
      if (menus === 2) break;
    } else if (words.endsWith("Press any key to continue.")) {
      prompts++;
      await key(" ");
    } else if (words === "Codec call.") {
      calls++;
    } else if (words.startsWith("Room ")) {
      rooms.push(Number(words.match(/^Room (\d+)\./)[1]));
      // Read the room, then walk its shortest way, one move at a time, each
      // told as the room's rows say it must be.
      await key("r");
      const cells = [];
      for (let y = 0; y < 10; y++) {
        const row = await ear.next();
        assert.ok(row.startsWith(`row ${y + 1}: `), row);
        cells.push(rowCells(row));
        assert.equal(cells[y].length, 20, row);
      }
      const { dorvan, exit } = places(await ear.next());
      assert.equal(cells[dorvan.y][dorvan.x], "!");
      assert.equal(cells[exit.y][exit.x], "$");
      const walk = solveRoom({ cells, dorvan, exit });
      assert.ok(walk.length > 0, `room ${rooms.at(-1)}: no way out`);
      let at = dorvan;
      for (const move of walk.slice(0, -1)) {
        await key(move);
        at = { x: at.x + Moves[move][0], y: at.y + Moves[move][1] };
        const told = await ear.next();
        assert.ok(told.startsWith(openWays(cells, at) + "; exit: "), `${told} at ${JSON.stringify(at)}`);
      }
      await key(walk.at(-1));
    } else {
      assert.notEqual(words, ear.heard.at(-2), "told twice");
    }
  }
  // The goodbye screen's words, then the page's own.
  const end = [];
  for (let words; (words = await ear.next(10000)) !== "The game is over.";) {
    assert.ok(words, `after: ${end.join(" ")}`);
    end.push(words);
  }
  assert.equal(end.join(" "), "Thank you for playing Snurfle Quandrivex www.snurfle.example");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.equal(calls, 3);
  assert.deepEqual(rooms, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  // The briefing, the 14, 8 and 13 lines of the calls and the teaser.
  assert.equal(prompts, 1 + 14 + 8 + 13 + 1);
  assert.deepEqual(problems, []);
  await page.close();
});

test.after(async () => {
  await browser.close();
  await site.close();
});

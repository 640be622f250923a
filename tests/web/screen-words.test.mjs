// The screen reader line's words for the game's screens (web/screen-words.js),
// from screens built as the game draws them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInThisContext } from "node:vm";

runInThisContext(readFileSync(new URL("../../web/screen-words.js", import.meta.url), "utf8"));
const { describe } = globalThis.ScreenWords;

const blank = () => Array.from({ length: 25 }, () => "");
function put(rows, column, row, text) {
  rows[row - 1] = rows[row - 1].padEnd(column - 1) + text;
  return rows;
}

// A room screen: the header, then `map` (rows of up to 20 cells) from
// column 30, row 8, walls wherever `map` leaves off.
function roomScreen(number, map) {
  const rows = blank();
  rows[0] = "Life     Current Level";
  rows[1] = "======        " + number;
  for (let y = 0; y < 10; y++) put(rows, 30, 8 + y, (map[y] ?? "").padEnd(20, "X"));
  return rows.map((row) => row.trimEnd());
}

test("a room: its number on entry, then the open ways and where the exit lies", () => {
  const cases = [
    // map, room told before, what is said
    [["X!  X", "X X X", "X X  $"], 0, "Room 3. open: down, right; exit: 2 down, 4 right"],
    [["X!  X", "X X X", "X X  $"], 3, "open: down, right; exit: 2 down, 4 right"],
    [["X X  ", "X!XXX", "XXX $"], 3, "open: up; exit: 1 down, 3 right"],
    [["X$ X", "X! X"], 3, "open: up, right; exit: 1 up"],
    [["!XX", "XXX", "  $"], 3, "open: none; exit: 2 down, 2 right"],
    [["   $", "X  !"], 3, "open: up, left; exit: 1 up"],
  ];
  for (const [map, told, said] of cases) {
    const rows = roomScreen(3, map);
    assert.deepEqual(describe(rows, told), { text: said, settled: true, room: 3 }, map.join("/"));
  }
  // The room's edge counts as a wall: Dorvan at (0, 0) cannot go up or left.
  const corner = roomScreen(1, ["! ", "  ", "  $"]);
  assert.equal(describe(corner, 1).text, "open: down, right; exit: 2 down, 2 right");
});

test("text typed under a prompt is said once the prompt stands, not before", () => {
  const typing = put(blank(), 1, 1, "Dorvan, can you hear me?  This is Hollis");
  assert.deepEqual(describe(typing), { text: "Dorvan, can you hear me? This is Hollis",
                                       settled: false, room: 0 });
  const whole = put(put(put(blank(), 1, 1, "Dorvan, can you hear me?"), 1, 3, "We have dropped you"),
                    25, 25, "Press any key to continue");
  assert.deepEqual(describe(whole), {
    text: "Dorvan, can you hear me? We have dropped you Press any key to continue.",
    settled: true, room: 0,
  });
});

test("the codec: the call sign, then each line of the call under the frame", () => {
  const sign = put(put(put(put(blank(), 35, 10, "+----+"), 35, 11, "|CALL|"), 35, 12, "+----+"),
                   32, 13, "PRESS SELECT");
  assert.deepEqual(describe(sign), { text: "Codec call.", settled: true, room: 0 });
  const frame = blank();
  put(frame, 6, 2, "+------------+----------------+---+-----------------+------------+");
  put(frame, 6, 3, "|            |                |PTT|                 |            |");
  put(frame, 6, 16, "+------------+---------------+------+---------------+------------+");
  assert.deepEqual(describe(frame), { text: "", settled: false, room: 0 }, "between lines");
  put(frame, 1, 18, "Got it.");
  assert.deepEqual(describe(frame, 0, true), { text: "Got it.", settled: false, room: 0 },
                   "a line being typed, for the caption");
  assert.equal(describe(frame).text, "", "a line being typed, for the screen reader");
  put(frame, 1, 19, "I'm ready to move out.");
  put(frame, 25, 25, "Press any key to continue");
  assert.deepEqual(describe(frame), {
    text: "Got it. I'm ready to move out. Press any key to continue.", settled: true, room: 0,
  });
});

test("the menu under the title banner, and the teaser typed in its place", () => {
  const title = blank();
  put(title, 10, 1, "  ____|                       _| |");
  put(title, 10, 12, "     Dorvan Quillby            __| |\\ \\  / _ \\\\ \\ /");
  title[14] = "_".repeat(79);
  const menu = put(put(put([...title], 35, 17, "1. New Game"), 35, 18, "2. Instructions"), 35, 19, "3. Quit");
  assert.deepEqual(describe(menu), {
    text: "Snurfle Quandrivex. 1. New Game. 2. Instructions. 3. Quit.", settled: true, room: 0,
  });
  const teaser = put(put([...title], 1, 17, "Dorvan, after all that Snurfle"), 25, 25, "Press any key to continue");
  assert.equal(describe(teaser).text, "Dorvan, after all that Snurfle Press any key to continue.");
});

test("other screens: their words once they stand, rules and spaced headings read as words", () => {
  const splash = put(blank(), 19, 12, "Snurfle Industries of America Presents");
  assert.deepEqual(describe(splash), { text: "Snurfle Industries of America Presents", settled: false, room: 0 });
  const heading = put(put(blank(), 9, 1, "S N U R F L E   Q U A N D R I V E X   I N S T R U C T I O N S"),
                      9, 2, "\u00af".repeat(61));
  put(heading, 1, 3, "What better way to enjoy Snurfle than by playing a game?");
  put(heading, 25, 25, "Press any key to continue");
  assert.equal(describe(heading).text, "SNURFLE QUANDRIVEX INSTRUCTIONS What better way to enjoy " +
                                       "Snurfle than by playing a game? Press any key to continue.");
  assert.deepEqual(describe(blank()), { text: "", settled: false, room: 0 });
  assert.deepEqual(describe([]), { text: "", settled: false, room: 0 }, "no rows at all");
});

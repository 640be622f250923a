// The game's screens in words, for the screen reader line: read off the 25
// rows the terminal shows, as a player who sees them would tell them.
//
// ScreenWords.describe(rows, room, partial) gives {text, settled, room}:
//   text     what to say ("" for a blank screen)
//   settled  true when the screen waits for a key (say it now), false for
//            one that may still be changing (say it once it stands)
//   room     the room's number when the screen is a room, else 0
// `room` is the room told last, so that its number is said on entry only;
// with `partial`, a codec line being typed is given as far as it stands (for
// the caption shown on phones), where the screen reader line waits for it.
(function () {
  "use strict";

  const Prompt = "Press any key to continue";
  // A room is 20 x 10 cells from column 30, row 8 (counted from 1).
  const RoomLeft = 29;
  const RoomTop = 7;
  const RoomWidth = 20;
  const RoomHeight = 10;

  // Rows into sentences: lines of one text run on; rows of rules or art
  // (nothing but punctuation and macrons) and blank rows drop out.
  function words(rows) {
    return rows
      .map((row) => row.trim())
      .filter((row) => /[A-Za-z0-9]/.test(row))
      .map((row) => (/^\S( \S|   \S)+$/.test(row) ? unspaced(row) : row.replace(/\s+/g, " ")))
      .join(" ");
  }

  // "S N U R F L E   Q U A N D R I V E X" as "SNURFLE QUANDRIVEX".
  function unspaced(row) {
    return row.split("   ").map((word) => word.replace(/ /g, "")).join(" ");
  }

  function isRoom(rows) {
    return rows[0].startsWith("Life") && rows[0].includes("Current Level");
  }

  function isCodec(rows) {
    return rows[1].trim().startsWith("+------------+----------------+---+");
  }

  function isCallSign(rows) {
    return rows[10].trim() === "|CALL|";
  }

  // The title banner ends in a rule of 79 underscores on row 15.
  function hasTitle(rows) {
    return /^_{79}$/.test(rows[14]);
  }

  function cellAt(rows, x, y) {
    return rows[RoomTop + y].charAt(RoomLeft + x) || " ";
  }

  function findInRoom(rows, glyph) {
    for (let y = 0; y < RoomHeight; y++) {
      const x = rows[RoomTop + y].substr(RoomLeft, RoomWidth).indexOf(glyph);
      if (x >= 0) return { x, y };
    }
    return null;
  }

  function steps(count, forward, backward) {
    return Math.abs(count) + " " + (count > 0 ? forward : backward);
  }

  // "open: up, right; exit: 3 down, 12 right" from where Dorvan stands.
  function roomLine(rows) {
    const dorvan = findInRoom(rows, "!");
    if (!dorvan) return "";
    const ways = [
      ["up", 0, -1], ["down", 0, 1], ["left", -1, 0], ["right", 1, 0],
    ].filter(([, dx, dy]) => {
      const x = dorvan.x + dx;
      const y = dorvan.y + dy;
      return x >= 0 && y >= 0 && x < RoomWidth && y < RoomHeight && cellAt(rows, x, y) !== "X";
    }).map(([name]) => name);
    let line = "open: " + (ways.length ? ways.join(", ") : "none");
    const exit = findInRoom(rows, "$");
    if (exit) {
      const dy = exit.y - dorvan.y;
      const dx = exit.x - dorvan.x;
      const parts = [];
      if (dy) parts.push(steps(dy, "down", "up"));
      if (dx) parts.push(steps(dx, "right", "left"));
      line += "; exit: " + parts.join(", ");
    }
    return line;
  }

  function describe(rows, toldRoom = 0, partial = false) {
    const padded = Array.from({ length: 25 }, (_, i) => (rows[i] || "").replace(/\s+$/, ""));
    if (padded.every((row) => row.trim() === "")) return { text: "", settled: false, room: 0 };
    if (isRoom(padded)) {
      const room = Number((padded[1].match(/(\d+)\s*$/) || [0, 0])[1]);
      const line = roomLine(padded);
      const text = room !== toldRoom ? "Room " + room + ". " + line : line;
      return { text, settled: true, room };
    }
    const waits = padded[24].trim() === Prompt;
    const then = waits ? " " + Prompt + "." : "";
    if (isCallSign(padded)) return { text: "Codec call.", settled: true, room: 0 };
    if (isCodec(padded)) {
      // Between the lines only the frame stands: nothing new to say.
      if (!waits) return { text: partial ? words(padded.slice(16, 24)) : "", settled: false, room: 0 };
      return { text: words(padded.slice(16, 24)) + then, settled: true, room: 0 };
    }
    if (hasTitle(padded)) {
      const below = padded.slice(15, 24);
      const menu = below.filter((row) => /^\s*\d\. /.test(row));
      if (menu.length && !waits) {
        return { text: "Snurfle Quandrivex. " + menu.map((row) => row.trim() + ".").join(" "),
                 settled: true, room: 0 };
      }
      return { text: words(below) + then, settled: waits, room: 0 };
    }
    return { text: words(padded.slice(0, 24)) + then, settled: waits, room: 0 };
  }

  globalThis.ScreenWords = { describe };
})();

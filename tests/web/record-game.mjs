// A real game recorded for the watching tests: the built sqx run with
// --record in a tmux server of its own (80 x 25, xterm-256color), played
// through its prompts and rooms from what tmux shows, and quit.
//
// recordGame(sqx, file, {rooms}) plays until room `rooms` is on the screen,
// leaves it with Escape and quits at the menu; it gives the rooms in the
// order they showed, each as {room, drawnAt, rows}: its number, the
// recording's last event time once it was drawn whole (the file read back
// once it stops growing) and the rows tmux showed then.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { isMenu, isRoom, readRoom, roomNumber, solveRoom } from "./chromium.mjs";

const Prompt = "Press any key to continue";
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
let servers = 0;

// The cast's events, [time, code, data] (the header line left out).
export function castEvents(text) {
  return text.split("\n").slice(1).filter((line) => line.startsWith("[")).map((line) => JSON.parse(line));
}

class Tmux {
  constructor(command) {
    this.name = `sqx-watch-${process.pid}-${servers++}`;
    this.dir = mkdtempSync(join(tmpdir(), "sqx-watch-record-"));
    const conf = join(this.dir, "tmux.conf");
    writeFileSync(conf, "set -g status off\nset -g default-terminal xterm-256color\n");
    this.tmux("-f", conf, "new-session", "-d", "-s", "game", "-x", "80", "-y", "25",
              command, ";", "set", "-g", "window-size", "manual");
  }

  tmux(...args) {
    return execFileSync("tmux", ["-L", this.name, ...args], { encoding: "utf8", stdio: "pipe" });
  }

  rows() {
    return this.tmux("capture-pane", "-p", "-t", "game").split("\n").slice(0, 25);
  }

  type(keys) {
    this.tmux("send-keys", "-t", "game", "-l", keys);
  }

  press(key) {
    this.tmux("send-keys", "-t", "game", key);
  }

  close() {
    try {
      this.tmux("kill-server");
    } catch {
      // already gone with its last window
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

function tmuxRuns(tmux) {
  try {
    tmux.tmux("has-session", "-t", "game");
    return true;
  } catch {
    return false;
  }
}

async function waitFor(tmux, what, check, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const rows = tmux.rows();
    if (check(rows)) return rows;
    if (Date.now() > deadline) throw new Error(`no ${what} within ${timeoutMs} ms:\n${rows.join("\n")}`);
    await pause(50);
  }
}

// Once the file has stopped growing: the last event's time.
async function settledEnd(file) {
  let size = -1;
  for (;;) {
    await pause(300);
    const now = existsSync(file) ? statSync(file).size : 0;
    if (now === size) break;
    size = now;
  }
  const events = castEvents(readFileSync(file, "utf8"));
  return events.length ? events[events.length - 1][0] : 0;
}

export async function recordGame(sqx, file, { rooms: last = 2 } = {}) {
  const tmux = new Tmux(`exec '${sqx}' --record '${file}'`);
  const rooms = [];
  try {
    let rows = await waitFor(tmux, "the menu", isMenu);
    tmux.type("1");
    rows = await waitFor(tmux, "the briefing", (now) => !isMenu(now));
    for (;;) {
      if (isRoom(rows) && readRoom(rows).dorvan) {
        const room = roomNumber(rows);
        rooms.push({ room, drawnAt: await settledEnd(file), rows: tmux.rows() });
        if (room === last) break;
        const walk = solveRoom(readRoom(rows));
        if (!walk.length) throw new Error(`no way out of room ${room}`);
        for (const key of walk) {
          const before = rows.join("\n");
          tmux.type(key);
          rows = await waitFor(tmux, `room ${room} after ${key}`, (now) => now.join("\n") !== before);
        }
        rows = await waitFor(tmux, `what follows room ${room}`,
                             (now) => !isRoom(now) || roomNumber(now) !== room);
      } else if (rows[24]?.trim() === Prompt) {
        const before = rows.join("\n");
        tmux.press("Enter");
        rows = await waitFor(tmux, "the screen after the prompt", (now) => now.join("\n") !== before);
      } else {
        await pause(50);
        rows = tmux.rows();
      }
    }
    tmux.press("Escape");
    await waitFor(tmux, "the menu after Escape", isMenu);
    tmux.type("3");
    // The server ends with the game's window.
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && tmuxRuns(tmux)) await pause(50);
  } finally {
    tmux.close();
  }
  return rooms;
}

// The recording with a marker "Room N" at each room's drawn time, for a cast
// that carries none of its own.
export function withRoomMarkers(text, rooms) {
  const [header, ...lines] = text.split("\n").filter((line) => line);
  const events = lines.map((line) => JSON.parse(line));
  for (const { room, drawnAt } of rooms) {
    const at = events.findIndex((event) => event[0] > drawnAt);
    events.splice(at < 0 ? events.length : at, 0, [drawnAt, "m", `Room ${room}`]);
  }
  return [header, ...events.map((event) => JSON.stringify(event))].join("\n") + "\n";
}

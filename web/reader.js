// By ear: the "Screen reader" switch, remembered, which has the game's words
// (console/Announcer.h, given through Module.sqxPage.say) told in the page's
// polite log, one announcement a line; and, upright on a phone, the last
// words as a caption and a room in large cells.
import { remSize } from "./terminal.js";

const ReaderKey = "sqx.screenReader";
// Said once the page has loaded, and again at each turn of the switch.
const HintOff = "To hear the game in words, turn on the Screen reader switch: the page's first " +
                "control, five presses of Shift+Tab back from the game.";
const HintOn = "The screen reader switch is on: the game is told in words. In the game, " +
               "a question mark repeats the last words and r reads a room row by row.";
const LinesShown = 20; // the log's lines kept on the page
const AnnouncementsKept = 1000;

/**
 * @typedef {object} Reader
 * @property {(words: string[]) => void} say  the game's new words
 * @property {() => boolean} reading  whether the switch is on
 * @property {(text: string) => void} tell  says the page's own words, if the switch is on
 * @property {() => void} screenShown  after each frame on the terminal
 * @property {() => void} reset  for a new game
 * @property {() => string} announcement  the last one told
 * @property {(from?: number) => string[]} announcements  this game's from number `from` on,
 *   of the last 1000
 */

/**
 * @param {import("./terminal.js").Screen} screen
 * @returns {Reader}
 */
export function openReader(screen) {
  const log = openLog();
  /** @type {string[]} the words given last, told or not */
  let heard = [];
  /** @param {string} text */
  const tell = (text) => {
    if (readerSwitch.on() && text) log.add(text);
  };
  const readerSwitch = openSwitch(screen, () => {
    log.clearShown();
    readerSwitch.showHint();
    // Switched on, the screen as it stands: the words given last.
    for (const words of heard) tell(words);
  });

  const caption = showCaption(screen);
  return {
    say(words) {
      heard = words;
      for (const text of words) tell(text);
      caption.words(words);
    },
    reading: readerSwitch.on,
    tell,
    screenShown: caption.screenShown,
    reset() {
      heard = [];
      log.forget();
      caption.reset();
    },
    announcement: () => (readerSwitch.on() ? log.last() : ""),
    announcements: (from) => log.since(from),
  };
}

// The switch, remembered from the last visit, and the hint under it that
// says what it does. `turned` runs at each turn, once the new state is
// pressed and stored, and is the one to show the hint anew.
/**
 * @param {import("./terminal.js").Screen} screen
 * @param {() => void} turned
 */
function openSwitch(screen, turned) {
  const button = document.getElementById("reader-switch");
  const hint = document.getElementById("reader-hint");
  let on = false;
  const showHint = () => { hint.textContent = on ? HintOn : HintOff; };
  // The game's text area is described by it, so that it is said where the
  // game takes the keyboard too.
  screen.term.textarea.setAttribute("aria-describedby", hint.id);
  button.addEventListener("click", () => {
    on = !on;
    button.setAttribute("aria-pressed", String(on));
    try {
      localStorage.setItem(ReaderKey, on ? "1" : "0");
    } catch (ignored) {
      // storage off: the switch holds for this visit only
    }
    turned();
  });
  try {
    on = localStorage.getItem(ReaderKey) === "1";
  } catch (ignored) {
    on = false;
  }
  button.setAttribute("aria-pressed", String(on));
  // A status line is read when it changes, not as the page loads with it.
  setTimeout(showHint, 0);
  return { on: () => on, showHint };
}

// The polite log: one line an announcement, the last 20 on the page, and
// this game's last 1000 kept for tests, numbered from its first.
function openLog() {
  const log = document.getElementById("announce");
  /** @type {string[]} */
  let told = [];
  let dropped = 0; // how many of this game's are no longer kept
  return {
    /** @param {string} text */
    add(text) {
      told.push(text);
      if (told.length > AnnouncementsKept) {
        told.shift();
        dropped++;
      }
      const line = document.createElement("p");
      line.textContent = text;
      log.append(line);
      while (log.childElementCount > LinesShown) log.firstElementChild.remove();
    },
    clearShown() {
      log.textContent = "";
    },
    forget() {
      told = [];
      dropped = 0;
    },
    last: () => (log.lastElementChild ? log.lastElementChild.textContent : ""),
    /** @param {number} [from] */
    since: (from = 0) => told.slice(Math.max(0, from - dropped)),
  };
}

// A room's screen: "Life" and "Current Level" on its first row, its 20 x 10
// cells from column 30, row 8.
/** @param {string[]} rows */
const isRoom = (rows) => rows[0].startsWith("Life") && rows[0].includes("Current Level");

// The caption under the key bar, when it shows: the game's last words. In a
// room, the room itself shows there too, in large cells: upright, the
// terminal's are too small to steer by.
/** @param {import("./terminal.js").Screen} screen */
function showCaption(screen) {
  const caption = document.getElementById("caption");
  /** @type {HTMLElement} */
  const roomView = document.getElementById("room-view");
  const keybar = document.getElementById("keybar");
  const shown = () => caption.offsetParent !== null;

  // The room's cells as large as the width and what the key bar leaves of
  // the height allow, up to twice the reader's font size.
  const sizeRoomView = () => {
    if (roomView.hidden || getComputedStyle(roomView).display === "none") return;
    const rem = remSize();
    const left = window.innerHeight - keybar.getBoundingClientRect().bottom - 1.5 * rem;
    const size = Math.min(2 * rem, (window.innerWidth - 2 * rem) / 12.5, left / 11.5);
    roomView.style.fontSize = Math.max(0, Math.floor(size)) + "px";
  };
  screen.afterFit(sizeRoomView);

  return {
    /** @param {string[]} words */
    words(words) {
      if (shown() && words.length) caption.textContent = words.join(" ");
    },
    screenShown() {
      if (!shown()) return;
      const rows = screen.screenText();
      const room = isRoom(rows);
      if (room) {
        const cells = [];
        for (let y = 0; y < 10; y++) cells.push((rows[7 + y] || "").padEnd(49).slice(29, 49));
        roomView.textContent = cells.join("\n");
      }
      const wasHidden = roomView.hidden;
      roomView.hidden = !room;
      if (wasHidden && room) sizeRoomView();
    },
    reset() {
      caption.textContent = "";
      roomView.hidden = true;
    },
  };
}

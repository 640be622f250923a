// By ear: the "Screen reader" switch, remembered, which has each screen told
// in the page's polite status line; and, upright on a phone, the screen's
// words as a caption and a room in large cells.
import { remSize } from "./terminal.js";

const ReaderKey = "sqx.screenReader";
const SettledAfterMs = 400;

/**
 * @typedef {object} Reader
 * @property {(text: string) => void} tell  says `text` if the switch is on
 * @property {() => void} screenShown  after each frame on the terminal
 * @property {() => void} reset  for a new game
 * @property {() => string} announcement  what the status line says now
 */

/**
 * @param {import("./terminal.js").Screen} screen
 * @returns {Reader}
 */
export function openReader(screen) {
  const readerSwitch = document.getElementById("reader-switch");
  const announcer = document.getElementById("announce");
  let reader = false;
  let told = "";
  let toldRoom = 0;
  let tellTimer = 0;

  /** @param {string} text */
  const tell = (text) => {
    if (!reader || !text || text === told) return;
    told = text;
    announcer.textContent = text;
  };

  // What the screen says, in words, once it stands: at once for screens the
  // game waits on a key for, a little later for the ones it shows for a
  // time, so that text being typed is not read letter by letter.
  const tellScreen = () => {
    clearTimeout(tellTimer);
    if (!reader) return;
    const said = ScreenWords.describe(screen.screenText(), toldRoom);
    if (said.room) toldRoom = said.room;
    else if (said.text) toldRoom = 0;
    if (said.settled) tell(said.text);
    else if (said.text) tellTimer = window.setTimeout(() => tell(said.text), SettledAfterMs);
  };

  /** @param {boolean} on */
  const setReader = (on) => {
    reader = on;
    readerSwitch.setAttribute("aria-pressed", String(on));
    try {
      localStorage.setItem(ReaderKey, on ? "1" : "0");
    } catch (ignored) {
      // storage off: the switch holds for this visit only
    }
    told = "";
    toldRoom = 0;
    announcer.textContent = "";
    if (on) tellScreen();
  };
  readerSwitch.addEventListener("click", () => setReader(!reader));
  try {
    reader = localStorage.getItem(ReaderKey) === "1";
  } catch (ignored) {
    reader = false;
  }
  readerSwitch.setAttribute("aria-pressed", String(reader));

  const caption = showCaption(screen);
  return {
    tell,
    screenShown() {
      tellScreen();
      caption.show();
    },
    reset() {
      told = "";
      toldRoom = 0;
      caption.reset();
    },
    announcement: () => announcer.textContent,
  };
}

// The caption under the key bar, when it shows: the screen's words as they
// stand, typed text as far as it has come. In a room, the room itself shows
// there too, in large cells: upright, the terminal's are too small to steer
// by.
/** @param {import("./terminal.js").Screen} screen */
function showCaption(screen) {
  const caption = document.getElementById("caption");
  /** @type {HTMLElement} */
  const roomView = document.getElementById("room-view");
  const keybar = document.getElementById("keybar");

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
    show() {
      if (caption.offsetParent === null) return;
      const rows = screen.screenText();
      const said = ScreenWords.describe(rows, 0, true);
      if (said.text) caption.textContent = said.text;
      if (said.room) {
        const cells = [];
        for (let y = 0; y < 10; y++) cells.push((rows[7 + y] || "").padEnd(49).slice(29, 49));
        roomView.textContent = cells.join("\n");
      }
      const wasHidden = roomView.hidden;
      roomView.hidden = !said.room;
      if (wasHidden && said.room) sizeRoomView();
    },
    reset() {
      caption.textContent = "";
      roomView.hidden = true;
    },
  };
}

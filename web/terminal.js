// The terminal: an 80 x 25 xterm.js terminal scaled to the window, its rows
// read back as text, and the hint to turn a phone sideways.

export const Columns = 80;
export const Rows = 25;

// On a touch screen the key bar shows, below the terminal when the phone is
// upright and beside it, with the notices, when it is held sideways.
export const touch = window.matchMedia("(pointer: coarse)");

export const Themes = {
  normal: { background: "#000000", foreground: "#e5e5e5", cursor: "#e5e5e5" },
  contrast: { background: "#000000", foreground: "#ffffff", cursor: "#ffffff" },
};

const Smallest = 6; // the smallest font, in pixels

/**
 * @typedef {object} Screen
 * @property {import("@xterm/xterm").Terminal} term
 * @property {() => string[]} screenText  the 25 rows, trailing blanks removed
 * @property {() => void} fit  the font fitted to the window again
 * @property {(then: () => void) => void} afterFit  called after each fit
 */

/** @returns {Screen} */
export function openTerminal() {
  const box = document.getElementById("terminal");
  const term = new Terminal({
    cols: Columns,
    rows: Rows,
    scrollback: 0,
    cursorBlink: false,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
    theme: Themes.normal,
  });
  term.open(box);
  term.onTitleChange((text) => {
    document.title = text;
  });

  /** @type {(() => void)[]} */
  const fitted = [];
  const fit = () => {
    fitFont(term, box);
    for (const then of fitted) then();
  };
  window.addEventListener("resize", fit);
  touch.addEventListener("change", fit);
  if (document.fonts) document.fonts.ready.then(fit);
  fit();
  return { term, screenText: () => screenText(term), fit, afterFit: (then) => fitted.push(then) };
}

/** @param {import("@xterm/xterm").Terminal} term */
function screenText(term) {
  const buffer = term.buffer.active;
  const rows = [];
  for (let r = 0; r < Rows; r++) {
    const line = buffer.getLine(buffer.viewportY + r);
    rows.push(line ? line.translateToString(true).replace(/ +$/, "") : "");
  }
  return rows;
}

export function barBeside() {
  return touch.matches && window.innerWidth > window.innerHeight;
}

export function remSize() {
  return parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
}

// The largest font at which 80 x 25 cells fit what the notices and the key
// bar leave of the stage, but no larger than 1.25 times the reader's default
// font size, so that browser zoom, which shrinks the window in CSS pixels,
// makes the text larger until the window is full. Where even the smallest
// font does not fit (a zoom of 400 %), the page scrolls instead, everything
// in its own place.
/**
 * @param {import("@xterm/xterm").Terminal} term
 * @param {HTMLElement} box
 */
function fitFont(term, box) {
  /** @type {HTMLElement} */
  const screen = box.querySelector(".xterm-screen");
  if (!screen) return;
  const keybar = document.getElementById("keybar");
  const notices = document.getElementById("notices");
  const stage = document.getElementById("stage").getBoundingClientRect();
  const rem = remSize();
  const gap = 0.5 * rem;
  const margin = touch.matches ? 0 : 16;
  const beside = barBeside();
  const width = stage.width - margin - (beside ? keybar.offsetWidth + gap : 0);
  const height = beside ? stage.height
                        : stage.height - notices.offsetHeight -
                          (touch.matches ? keybar.offsetHeight + gap : 0);
  const largest = Math.floor(1.25 * rem);
  let size = term.options.fontSize;
  const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
  size = Math.max(Smallest, Math.min(largest, Math.floor(size * scale)));
  term.options.fontSize = size;
  while (size > Smallest && (screen.offsetWidth > width || screen.offsetHeight > height)) {
    term.options.fontSize = --size;
  }
  document.documentElement.classList.toggle("cramped",
    screen.offsetWidth > width + 0.5 || screen.offsetHeight > height + 0.5);
  showRotateHint(size, screen, rem);
}

// Upright on a touch screen, the hint to turn it shows only where the text
// sideways (the bar beside the terminal, the full width as height) would be
// clearly larger than it is now, by a quarter at least.
/**
 * @param {number} size
 * @param {HTMLElement} screen
 * @param {number} rem
 */
function showRotateHint(size, screen, rem) {
  const upright = touch.matches && window.innerWidth < window.innerHeight;
  let larger = false;
  if (upright) {
    const perWidth = screen.offsetWidth / size;
    const perHeight = screen.offsetHeight / size;
    const barSideways = 5 * 2.75 * rem + 4 * 0.375 * rem + 0.5 * rem;
    const sideways = Math.min((window.innerHeight - barSideways) / perWidth,
                              window.innerWidth / perHeight, Math.floor(1.25 * rem));
    larger = Math.floor(sideways) >= 1.25 * size;
  }
  document.getElementById("rotate-hint").hidden = !larger;
}

// The keys: the keyboard's way into the terminal (and out of it by Tab), the
// focus hint, and on touch screens the bar of the game's keys.
import { touch } from "./terminal.js";

const RepeatDelayMs = 400;
const RepeatEveryMs = 60;

/**
 * @typedef {object} Keys
 * @property {() => void} showFocusHint  shown while a running game lacks the keyboard
 * @property {(live: boolean) => void} keysLive  the bar's keys on or off
 */

/**
 * @param {import("@xterm/xterm").Terminal} term
 * @param {() => boolean} running  whether a game is running
 * @returns {Keys}
 */
const Modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

export function attachKeys(term, running) {
  const showFocusHint = watchFocus(term, running);
  passComposedText(term);
  return { showFocusHint, keysLive: attachKeyBar(term) };
}

/**
 * @param {import("@xterm/xterm").Terminal} term
 * @param {() => boolean} running
 */
function watchFocus(term, running) {
  const focusHint = document.getElementById("focus-hint");
  let focused = false;
  // With the key bar the game plays without the keyboard. The hint says
  // what a key does where the focus is: on one of the page's buttons Enter
  // and Space press it, and no key gives the game the keyboard back.
  const showFocusHint = () => {
    focusHint.hidden = focused || !running() || touch.matches;
    if (focusHint.hidden) return;
    const on = document.activeElement;
    const back = "to go on playing, click the game or press Tab until it has the keyboard.";
    if (on instanceof HTMLButtonElement) {
      focusHint.textContent =
        `The game has lost the keyboard: Enter or Space presses "${buttonName(on)}"; ${back}`;
    } else if (on instanceof HTMLAnchorElement && on.href) {
      focusHint.textContent = `The game has lost the keyboard: Enter opens "${on.textContent}"; ${back}`;
    } else {
      focusHint.textContent = "The game has lost the keyboard: click it or press any key to go on playing.";
    }
  };
  document.addEventListener("focusin", showFocusHint);
  term.textarea.addEventListener("focus", () => { focused = true; showFocusHint(); });
  term.textarea.addEventListener("blur", () => { focused = false; showFocusHint(); });
  focusHint.addEventListener("click", () => term.focus());
  // A key pressed while the game lacks the keyboard gives it back; the key
  // itself only does that. Tab, a modifier held for a Shift+Tab or a
  // shortcut, and keys on the page's own controls (its buttons and links)
  // keep their meaning.
  document.addEventListener("keydown", (event) => {
    const onControl = event.target instanceof Element && event.target.closest("button, a[href]");
    if (running() && !focused && event.key !== "Tab" && !Modifiers.has(event.key) && !onControl) {
      event.preventDefault();
      term.focus();
    }
  });

  // Tab leaves the terminal as it leaves any control, so the keyboard is
  // never caught in it. Ctrl+C over a selection copies it, as browsers do
  // (xterm.js fills the copy event); without one it reaches the game, which
  // takes it as a break, as in a terminal.
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === "Tab") return false;
    if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "c" &&
        term.hasSelection()) {
      return false;
    }
    return true;
  });
  return showFocusHint;
}

// Some soft keyboards send keydown 229 ("composing") and then the text in an
// input event with no composition around it; xterm.js looks for new text in
// its text area right after such a keydown, and when the text comes later it
// lets it go. Text that came after a keydown 229 is passed on here unless
// xterm.js sent data of its own since that keydown.
/** @param {import("@xterm/xterm").Terminal} term */
function passComposedText(term) {
  const box = document.getElementById("terminal");
  let dataEvents = 0;
  let dataAtComposingKey = -1;
  term.onData(() => { dataEvents++; });
  box.addEventListener("keydown", (event) => {
    dataAtComposingKey = event.keyCode === 229 ? dataEvents : -1;
  }, true);
  box.addEventListener("input", (/** @type {InputEvent} */ event) => {
    if (dataAtComposingKey < 0 || event.inputType !== "insertText" || !event.data ||
        event.isComposing) {
      return;
    }
    const before = dataAtComposingKey;
    dataAtComposingKey = -1;
    const text = event.data;
    setTimeout(() => {
      if (dataEvents === before) term.input(text, true);
    }, 0);
  });
}

// A button's name as a screen reader says it: its label, or its text
// without the glyphs hidden from the reader.
/** @param {HTMLButtonElement} button */
function buttonName(button) {
  const label = button.getAttribute("aria-label");
  if (label) return label;
  const copy = /** @type {HTMLElement} */ (button.cloneNode(true));
  for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
  return copy.textContent.trim();
}

/** @param {EventTarget} target */
const keyOf = (target) =>
  /** @type {HTMLButtonElement | null} */ (/** @type {Element} */ (target).closest(".key"));

// Each key goes in where xterm.js puts what the keyboard types, so the game
// gets the very bytes the physical key gives. The bar never takes the focus,
// so a tap does not bring up the soft keyboard; the keyboard key does, by
// letting the text area ask for it.
//
// A key held down repeats as a keyboard's does: its byte at once, again
// after 400 ms and then every 60 ms until it is let go. The click that
// follows a press sends nothing more; a click with no press before it (a
// screen reader's, or Enter on a focused key) sends the byte once.
/**
 * @param {import("@xterm/xterm").Terminal} term
 * @returns {(live: boolean) => void}
 */
function attachKeyBar(term) {
  const keybar = document.getElementById("keybar");
  const softKeyboard = document.getElementById("soft-keyboard");
  /** @param {boolean} wanted */
  const softKeyboardWanted = (wanted) => {
    term.textarea.setAttribute("inputmode", wanted ? "text" : "none");
    softKeyboard.setAttribute("aria-pressed", String(wanted));
  };
  softKeyboardWanted(false);
  const holding = holdToRepeat(keybar, term, softKeyboard);
  // A long touch opens no menu.
  keybar.addEventListener("contextmenu", (event) => event.preventDefault());
  keybar.addEventListener("click", (event) => {
    const key = keyOf(event.target);
    if (!key || holding.clickOfPress(key)) return;
    if (key === softKeyboard) {
      const wanted = term.textarea.getAttribute("inputmode") === "none";
      softKeyboardWanted(wanted);
      term.textarea.blur();
      if (wanted) term.focus();
      return;
    }
    term.input(key.dataset.send, true);
  });
  rideAboveKeyboard(keybar);

  // Once the game has ended the keys do nothing: they show so, and only
  // "Play again" is live.
  return (live) => {
    if (!live) holding.letGo();
    const bar = /** @type {NodeListOf<HTMLButtonElement>} */ (keybar.querySelectorAll(".key"));
    for (const key of bar) key.disabled = !live;
  };
}

// A key pressed sends its byte at once, and again while it is held.
/**
 * @param {HTMLElement} keybar
 * @param {import("@xterm/xterm").Terminal} term
 * @param {HTMLElement} softKeyboard  the key that sends nothing
 */
function holdToRepeat(keybar, term, softKeyboard) {
  /** @type {{key: HTMLButtonElement, pointer: number, timer: number} | null} */
  let held = null;
  /** @type {HTMLButtonElement | null} the key whose press the next click belongs to */
  let pressed = null;
  const letGo = () => {
    if (held) clearTimeout(held.timer);
    held = null;
  };
  /** @param {number} delay */
  const repeat = (delay) => {
    held.timer = window.setTimeout(() => {
      if (!held || held.key.disabled) return letGo();
      term.input(held.key.dataset.send, true);
      repeat(RepeatEveryMs);
    }, delay);
  };
  keybar.addEventListener("pointerdown", (event) => {
    const key = keyOf(event.target);
    if (!key) return;
    event.preventDefault();
    if (key.disabled || key === softKeyboard || event.button > 0) return;
    letGo();
    pressed = key;
    term.input(key.dataset.send, true);
    held = { key, pointer: event.pointerId, timer: 0 };
    repeat(RepeatDelayMs);
  });
  letGoOnRelease(keybar, () => held, letGo);
  return {
    letGo,
    // Whether a click on `key` is the one that follows its press, which
    // sent the byte already.
    /** @param {HTMLButtonElement} key */
    clickOfPress(key) {
      const ofPress = key === pressed;
      pressed = null;
      return ofPress;
    },
  };
}

// A held key is let go when its pointer is lifted or lost, or leaves it.
/**
 * @param {HTMLElement} keybar
 * @param {() => {key: HTMLButtonElement, pointer: number} | null} holding  the key held now
 * @param {() => void} letGo
 */
function letGoOnRelease(keybar, holding, letGo) {
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    window.addEventListener(type, (/** @type {PointerEvent} */ event) => {
      const held = holding();
      if (held && held.pointer === event.pointerId) letGo();
    });
  }
  keybar.addEventListener("pointerout", (event) => {
    const held = holding();
    if (held && held.pointer === event.pointerId && keyOf(event.target) === held.key &&
        !held.key.contains(/** @type {Node} */ (event.relatedTarget))) {
      letGo();
    }
  });
}

// With the soft keyboard open (the visual viewport shorter than the window),
// the bar rides just above it, over the page.
/** @param {HTMLElement} keybar */
function rideAboveKeyboard(keybar) {
  const view = window.visualViewport;
  if (!view) return;
  const ride = () => {
    const covered = window.innerHeight - view.height - view.offsetTop;
    const open = touch.matches && covered > 80;
    document.documentElement.classList.toggle("keyboard-open", open);
    keybar.style.bottom = open ? covered + "px" : "";
  };
  view.addEventListener("resize", ride);
  view.addEventListener("scroll", ride);
}

// The page around the game: an 80 x 25 xterm.js terminal scaled to the
// window, the game (sqx.js, sqx.wasm) run in it, and what shows when the game
// loses the keyboard, ends or fails.
//
// The game's side of the bargain is console/WebConsole.cpp: it writes frames
// (bytes for an xterm) through sqxPage.write and waits on sqxPage.wait, a
// promise settled by the next key typed or by a timer at its deadline.
//
// For tests, window.sqx:
//   screenText()  the 25 rows on the terminal, trailing blanks removed
//   state()       {state: "loading"} before the game runs, {state: "running"},
//                 or {state: "ended", status: N} with the exit status (0 after
//                 "3. Quit", 255 after Ctrl+C, 1 or 3 after a fatal message,
//                 134 after an abort), plus error: "..." when it failed
//   screens()     the screens shown so far, [{ms, rows}] with ms on the
//                 page's clock (performance.now(), 0 at navigation); the last
//                 1000 kept
(function () {
  "use strict";

  const Columns = 80;
  const Rows = 25;
  const AbortStatus = 134; // as a shell shows a program ended by SIGABRT
  const ScreensKept = 1000;

  const terminalBox = document.getElementById("terminal");
  const focusHint = document.getElementById("focus-hint");
  const endedPanel = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const playAgain = document.getElementById("play-again");
  const fatal = document.getElementById("fatal");

  let state = { state: "loading" };
  let title = "sqx";
  let screens = [];
  let run = 0; // which start the current game is, so an old one's news is dropped

  function showFatal(text) {
    fatal.textContent += (fatal.textContent ? "\n" : "") + text;
    fatal.hidden = false;
  }

  if (typeof Terminal !== "function" || typeof createSqx !== "function") {
    showFatal("The game could not be loaded: " +
              (typeof Terminal !== "function" ? "xterm.js" : "sqx.js") + " is missing.");
    state = { state: "ended", status: 1, error: "not loaded" };
    window.sqx = { screenText: () => [], state: () => state, screens: () => [] };
    return;
  }

  const term = new Terminal({
    cols: Columns,
    rows: Rows,
    scrollback: 0,
    cursorBlink: false,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
    theme: { background: "#000000", foreground: "#e5e5e5", cursor: "#e5e5e5" },
  });
  term.open(terminalBox);

  // ------------------------------------------------------------ the screen

  function screenText() {
    const buffer = term.buffer.active;
    const rows = [];
    for (let r = 0; r < Rows; r++) {
      const line = buffer.getLine(buffer.viewportY + r);
      rows.push(line ? line.translateToString(true).replace(/ +$/, "") : "");
    }
    return rows;
  }

  function noteScreen() {
    const rows = screenText();
    const last = screens[screens.length - 1];
    if (last && last.rows.join("\n") === rows.join("\n")) return;
    screens.push({ ms: performance.now(), rows });
    if (screens.length > ScreensKept) screens.shift();
  }

  // The largest font at which 80 x 25 cells fit the window, the notices'
  // line below included.
  function fit() {
    const screen = terminalBox.querySelector(".xterm-screen");
    if (!screen) return;
    const width = window.innerWidth - 16;
    const height = window.innerHeight - 56;
    let size = term.options.fontSize;
    const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
    size = Math.max(6, Math.floor(size * scale));
    term.options.fontSize = size;
    while (size > 6 && (screen.offsetWidth > width || screen.offsetHeight > height)) {
      term.options.fontSize = --size;
    }
  }
  window.addEventListener("resize", fit);
  if (document.fonts) document.fonts.ready.then(fit);
  fit();

  term.onTitleChange((text) => {
    title = text;
    document.title = text;
  });

  // ------------------------------------------------------------ the keyboard

  let focused = false;
  function showFocusHint() {
    focusHint.hidden = focused || state.state !== "running";
  }
  term.textarea.addEventListener("focus", () => { focused = true; showFocusHint(); });
  term.textarea.addEventListener("blur", () => { focused = false; showFocusHint(); });
  focusHint.addEventListener("click", () => term.focus());
  // A key pressed while the game lacks the keyboard gives it back; the key
  // itself only does that.
  document.addEventListener("keydown", (event) => {
    if (state.state === "running" && !focused && event.target !== playAgain) {
      event.preventDefault();
      term.focus();
    }
  });

  // -------------------------------------------------------- the game's door

  const encoder = new TextEncoder();
  let input = new Uint8Array(0);
  let wake = null; // settles the game's current wait

  function typed(data) {
    if (state.state !== "running") return;
    const bytes = encoder.encode(data);
    const joined = new Uint8Array(input.length + bytes.length);
    joined.set(input);
    joined.set(bytes, input.length);
    input = joined;
    if (wake) wake();
  }
  term.onData(typed);

  function pageFor(thisRun) {
    return {
      write(bytes) {
        if (thisRun === run) term.write(bytes, noteScreen);
      },
      wait(deadlineMs) {
        return new Promise((resolve) => {
          if (thisRun !== run) return; // an old game: never woken again
          let timer = null;
          const settle = () => {
            if (timer !== null) clearTimeout(timer);
            wake = null;
            resolve();
          };
          if (input.length > 0) return resolve();
          wake = settle;
          if (deadlineMs >= 0) timer = setTimeout(settle, Math.max(0, deadlineMs - performance.now()));
        });
      },
      takeInput(capacity) {
        const taken = input.subarray(0, capacity);
        input = input.slice(taken.length);
        return taken;
      },
    };
  }

  // ---------------------------------------------------- the end and again

  function describe(status) {
    if (status === 0) return "The game is over.";
    if (status === 255) return "The game was quit with Ctrl+C.";
    return "The game ended with status " + status + ".";
  }

  let endedRun = 0; // the last run whose end has been taken in

  function ended(thisRun, status, error) {
    if (thisRun !== run || endedRun === thisRun) return;
    endedRun = thisRun;
    wake = null;
    // Once the frames before it are on the terminal; the caret goes, as
    // nothing reads keys any more.
    term.write("\x1b[?25l\x1b]2;(Inactive " + title + ")\x07", () => {
      noteScreen();
      state = error ? { state: "ended", status, error } : { state: "ended", status };
      endedText.textContent = describe(status);
      endedPanel.hidden = false;
      showFocusHint();
      playAgain.focus();
    });
  }

  // main runs as an asynchronous call, so that however the game ends (a
  // return, exit() from deep inside a resumed wait, an abort) the news comes
  // back here rather than as an uncaught error.
  function start() {
    const thisRun = ++run;
    input = new Uint8Array(0);
    wake = null;
    screens = [];
    fatal.textContent = "";
    fatal.hidden = true;
    endedPanel.hidden = true;
    term.reset();
    state = { state: "running" };
    term.focus();
    showFocusHint();
    let game = null;
    createSqx({
      sqxPage: pageFor(thisRun),
      print: (text) => showFatal(text),
      printErr: (text) => showFatal(text),
    })
      .then((instance) => {
        game = instance;
        return game.ccall("main", "number", [], [], { async: true });
      })
      .then(
        (status) => ended(thisRun, status),
        (error) => {
          if (error && error.name === "ExitStatus") {
            ended(thisRun, error.status);
            return;
          }
          // An abort or an uncaught exception: no exit handler ran, so the
          // last screen is asked for here.
          try {
            if (game) game._sqx_present_last();
          } catch (ignored) {
            // the screen stays as it was last drawn
          }
          const what = typeof error === "number" ? "an uncaught C++ exception"
                                                 : String((error && error.message) || error);
          showFatal((game ? "The game stopped on an internal error: "
                          : "The game could not start: ") + what);
          ended(thisRun, AbortStatus, what);
        });
  }

  playAgain.addEventListener("click", start);

  window.addEventListener("error", (event) => showFatal("Error: " + event.message));
  window.addEventListener("unhandledrejection", (event) => showFatal("Error: " + event.reason));

  window.sqx = {
    screenText,
    state: () => state,
    screens: () => screens.map((s) => ({ ms: s.ms, rows: s.rows.slice() })),
  };

  start();
})();

// The run: the game (sqx.js, sqx.wasm) started in the terminal, the page's
// side of its contract (contract.d.ts: Module.sqxPage), and what shows when
// it ends or fails. A page runs its own build's game only: sqx.wasm is
// fetched and compiled once, and each start is a fresh instance of that
// module.

export const AbortStatus = 134; // as a shell shows a program ended by SIGABRT
const ScreensKept = 1000;
const TypedKept = 1000;

/**
 * @typedef {object} Run
 * @property {() => void} start  a new game; the one before is dropped
 * @property {() => import("./contract").PageState} state
 * @property {() => import("./contract").Shown[]} screens  the last 1000
 * @property {() => number[]} typed  the bytes given to the game in this run, the last 1000
 */

/** @param {number} status */
export function describeEnd(status) {
  if (status === 0) return "The game is over.";
  if (status === 255) return "The game was quit with Ctrl+C.";
  return "The game ended with status " + status + ".";
}

/** @param {string} text */
export function showFatal(text) {
  const fatal = document.getElementById("fatal");
  fatal.textContent += (fatal.textContent ? "\n" : "") + text;
  fatal.hidden = false;
}

/**
 * @param {object} parts
 * @param {import("./terminal.js").Screen} parts.screen
 * @param {import("./keys.js").Keys} parts.keys
 * @param {import("./reader.js").Reader} parts.reader
 * @param {import("./offline.js").Offline} parts.offline
 * @param {import("./recording.js").Recording} parts.recording
 * @param {boolean} parts.oneFile  the WebAssembly is inside sqx.js
 * @returns {Run}
 */
export function prepareRun({ screen, keys, reader, offline, recording, oneFile }) {
  const { term } = screen;
  const endedPanel = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const playAgain = document.getElementById("play-again");
  const fatal = document.getElementById("fatal");
  const encoder = new TextEncoder();

  /** @type {import("./contract").PageState} */
  let state = { state: "loading" };
  /** @type {import("./contract").Shown[]} */
  let screens = [];
  let run = 0; // which start the current game is, so an old one's news is dropped
  let endedRun = 0; // the last run whose end has been taken in
  let input = new Uint8Array(0);
  /** @type {(() => void) | null} settles the game's current wait */
  let wake = null;
  /** @type {number[]} */
  let given = [];

  const noteScreen = () => {
    const rows = screen.screenText();
    const last = screens[screens.length - 1];
    if (last && last.rows.join("\n") === rows.join("\n")) return;
    screens.push({ ms: performance.now(), rows });
    if (screens.length > ScreensKept) screens.shift();
  };

  /** @param {string} data */
  const typed = (data) => {
    if (state.state !== "running") return;
    const bytes = encoder.encode(data);
    given = given.concat(Array.from(bytes)).slice(-TypedKept);
    const joined = new Uint8Array(input.length + bytes.length);
    joined.set(input);
    joined.set(bytes, input.length);
    input = joined;
    if (wake) wake();
  };
  term.onData(typed);

  /**
   * @param {number} thisRun
   * @returns {import("./contract").SqxPage}
   */
  const pageFor = (thisRun) => ({
    write(bytes) {
      if (thisRun === run) {
        term.write(bytes, () => {
          noteScreen();
          reader.screenShown();
        });
      }
    },
    wait(deadlineMs) {
      return new Promise((resolve) => {
        if (thisRun !== run) return; // an old game: never woken again
        let timer = 0;
        const settle = () => {
          clearTimeout(timer);
          wake = null;
          resolve();
        };
        if (input.length > 0) return resolve();
        wake = settle;
        if (deadlineMs >= 0) timer = window.setTimeout(settle, Math.max(0, deadlineMs - performance.now()));
      });
    },
    takeInput(capacity) {
      const taken = input.subarray(0, capacity);
      input = input.slice(taken.length);
      return taken;
    },
    recorded(cast) {
      if (thisRun === run) recording.recorded(cast);
    },
  });

  /**
   * @param {number} thisRun
   * @param {number} status
   * @param {string} [error]
   */
  const ended = (thisRun, status, error) => {
    if (thisRun !== run || endedRun === thisRun) return;
    endedRun = thisRun;
    wake = null;
    recording.ended();
    // Once the game's last bytes (its last screen, the caret hidden and the
    // inactive title) are on the terminal.
    term.write("", () => {
      noteScreen();
      state = (error ? { state: "ended", status, error } : { state: "ended", status });
      endedText.textContent = describeEnd(status);
      endedPanel.hidden = false;
      keys.keysLive(false);
      keys.showFocusHint();
      offline.lookAgain();
      playAgain.focus();
      reader.tell(describeEnd(status));
    });
  };

  // main runs as an asynchronous call, so that however the game ends (a
  // return, exit() from deep inside a resumed wait, an abort) the news comes
  // back here rather than as an uncaught error.
  const start = () => {
    const thisRun = ++run;
    input = new Uint8Array(0);
    given = [];
    wake = null;
    screens = [];
    fatal.textContent = "";
    fatal.hidden = true;
    endedPanel.hidden = true;
    keys.keysLive(true);
    reader.reset();
    term.reset();
    state = { state: "running" };
    term.focus();
    keys.showFocusHint();
    /** @type {import("./contract").SqxInstance | null} */
    let game = null;
    /** @type {(error: unknown) => void} */
    let notStarted;
    /** @type {Promise<never>} */
    const startFailed = new Promise((resolve, reject) => { notStarted = reject; });
    /** @type {import("./contract").SqxSettings} */
    const settings = {
      sqxPage: pageFor(thisRun),
      print: (text) => showFatal(text),
      printErr: (text) => showFatal(text),
    };
    // sqx.html carries its WebAssembly inside sqx.js.
    if (!oneFile) {
      settings.instantiateWasm = (imports, receive) => {
        compileWasm()
          .then((module) => WebAssembly.instantiate(module, imports)
            .then((instance) => receive(instance, module)))
          .catch(notStarted);
        return {};
      };
    }
    Promise.race([createSqx(settings), startFailed])
      .then((instance) => {
        game = instance;
        recording.started(game);
        return game.ccall("main", "number", [], [], { async: true });
      })
      .then((status) => ended(thisRun, status),
            (error) => failed(thisRun, game, error));
  };

  /**
   * An exit() while a wait is suspended halts without running the exit
   * handlers, and an abort or an uncaught exception runs none: the game's
   * end (its last screen, the inactive title) is asked for here. It runs
   * once, so after a plain return this does nothing.
   * @param {number} thisRun
   * @param {import("./contract").SqxInstance | null} game
   * @param {any} error
   */
  const failed = (thisRun, game, error) => {
    try {
      if (game) game._sqx_present_last();
    } catch (ignored) {
      // the screen stays as it was last drawn
    }
    if (error && error.name === "ExitStatus") {
      ended(thisRun, error.status);
      return;
    }
    const what = typeof error === "number" ? "an uncaught C++ exception"
                                           : String((error && error.message) || error);
    showFatal((game ? "The game stopped on an internal error: "
                    : "The game could not start: ") + what);
    ended(thisRun, AbortStatus, what);
  };

  return {
    start,
    state: () => state,
    screens: () => screens.map((s) => ({ ms: s.ms, rows: s.rows.slice() })),
    typed: () => given.slice(),
  };
}

// This page's WebAssembly, compiled once for every run of the page, so that
// "Play again" never fetches sqx.wasm again: by then the server or the cache
// may hold another build's, whose imports this sqx.js lacks. A fetch that
// failed is tried again on the next start.
/** @type {Promise<WebAssembly.Module> | null} */
let compiled = null;
function compileWasm() {
  if (!compiled) {
    compiled = fetch("sqx.wasm", { credentials: "same-origin" }).then((response) => {
      if (!response.ok) throw new Error("sqx.wasm: " + response.status + " " + response.statusText);
      // A server that sends another type than application/wasm cannot
      // stream it: the bytes are compiled whole instead.
      return WebAssembly.compileStreaming(response.clone())
        .catch(() => response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
    });
    compiled.catch(() => { compiled = null; });
  }
  return compiled;
}

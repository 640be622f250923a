// The run: the game (sqx.js, sqx.wasm) started in the terminal, the page's
// side of its contract (contract.d.ts: Module.sqxPage), and what shows when
// it ends or fails. A page runs its own build's game only: sqx.wasm is
// fetched and compiled once, and each start is a fresh instance of that
// module.

export const AbortStatus = 134; // as a shell shows a program ended by SIGABRT
const ScreensKept = 1000;
const TypedKept = 1000;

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
 * @typedef {object} RunParts
 * @property {import("./terminal.js").Screen} screen
 * @property {import("./keys.js").Keys} keys
 * @property {import("./reader.js").Reader} reader
 * @property {import("./offline.js").Offline} offline
 * @property {import("./recording.js").Recording} recording
 * @property {boolean} oneFile  the WebAssembly is inside sqx.js
 */

// What the player typed and the game has not taken yet, and the game's
// wait on it.
class InputQueue {
  #encoder = new TextEncoder();
  #bytes = new Uint8Array(0);
  /** @type {(() => void) | null} settles the game's current wait */
  #wake = null;
  /** @type {number[]} the bytes typed in this run, for tests */
  given = [];

  clear() {
    this.#bytes = new Uint8Array(0);
    this.#wake = null;
    this.given = [];
  }

  /** @param {string} data */
  push(data) {
    const bytes = this.#encoder.encode(data);
    this.given = this.given.concat(Array.from(bytes)).slice(-TypedKept);
    const joined = new Uint8Array(this.#bytes.length + bytes.length);
    joined.set(this.#bytes);
    joined.set(bytes, this.#bytes.length);
    this.#bytes = joined;
    if (this.#wake) this.#wake();
  }

  /** @param {number} deadlineMs  page clock; negative: none */
  wait(deadlineMs) {
    return new Promise((resolve) => {
      let timer = 0;
      const settle = () => {
        clearTimeout(timer);
        this.#wake = null;
        resolve(undefined);
      };
      if (this.#bytes.length > 0) return resolve(undefined);
      this.#wake = settle;
      if (deadlineMs >= 0) timer = window.setTimeout(settle, Math.max(0, deadlineMs - performance.now()));
    });
  }

  /** @param {number} capacity */
  take(capacity) {
    const taken = this.#bytes.subarray(0, capacity);
    this.#bytes = this.#bytes.slice(taken.length);
    return taken;
  }

  // The game has ended: nothing wakes it any more.
  forget() {
    this.#wake = null;
  }
}

export class Run {
  /** @type {import("./contract").PageState} */
  #state = { state: "loading" };
  /** @type {import("./contract").Shown[]} */
  #screens = [];
  #run = 0; // which start the current game is, so an old one's news is dropped
  #endedRun = 0; // the last run whose end has been taken in
  #input = new InputQueue();

  /** @param {RunParts} parts */
  constructor(parts) {
    this.parts = parts;
    parts.screen.term.onData((data) => {
      if (this.#state.state === "running") this.#input.push(data);
    });
  }

  state() {
    return this.#state;
  }

  // The screens shown so far, the last 1000.
  screens() {
    return this.#screens.map((s) => ({ ms: s.ms, rows: s.rows.slice() }));
  }

  // The bytes given to the game in this run, the last 1000.
  typed() {
    return this.#input.given.slice();
  }

  // A new game; the one before is dropped.
  start() {
    const thisRun = ++this.#run;
    this.#input.clear();
    this.#screens = [];
    this.#showRunning();
    /** @type {import("./contract").SqxInstance | null} */
    let game = null;
    // main runs as an asynchronous call, so that however the game ends (a
    // return, exit() from deep inside a resumed wait, an abort) the news
    // comes back here rather than as an uncaught error.
    this.#instance(thisRun)
      .then((instance) => {
        game = instance;
        this.parts.recording.started(game);
        return game.ccall("main", "number", [], [], { async: true });
      })
      .then((status) => this.#ended(thisRun, status),
            (error) => this.#failed(thisRun, game, error));
  }

  #showRunning() {
    const { screen, keys, reader } = this.parts;
    const fatal = document.getElementById("fatal");
    fatal.textContent = "";
    fatal.hidden = true;
    document.getElementById("ended").hidden = true;
    keys.keysLive(true);
    reader.reset();
    screen.term.reset();
    this.#state = { state: "running" };
    screen.term.focus();
    keys.showFocusHint();
  }

  /**
   * A fresh instance of the game for run `thisRun`.
   * @param {number} thisRun
   * @returns {Promise<import("./contract").SqxInstance>}
   */
  #instance(thisRun) {
    /** @type {(error: unknown) => void} */
    let notStarted;
    /** @type {Promise<never>} */
    const startFailed = new Promise((resolve, reject) => { notStarted = reject; });
    /** @type {import("./contract").SqxSettings} */
    const settings = {
      sqxPage: this.#pageFor(thisRun),
      print: (text) => showFatal(text),
      printErr: (text) => showFatal(text),
    };
    // sqx.html carries its WebAssembly inside sqx.js.
    if (!this.parts.oneFile) {
      settings.instantiateWasm = (imports, receive) => {
        compileWasm()
          .then((module) => WebAssembly.instantiate(module, imports)
            .then((instance) => receive(instance, module)))
          .catch(notStarted);
        return {};
      };
    }
    return Promise.race([createSqx(settings), startFailed]);
  }

  /**
   * The page's side of the contract, for run `thisRun`: an old game's frames
   * and words are dropped, and its waits never end.
   * @param {number} thisRun
   * @returns {import("./contract").SqxPage}
   */
  #pageFor(thisRun) {
    const { screen, reader, recording } = this.parts;
    const current = () => thisRun === this.#run;
    return {
      write: (bytes) => {
        if (current()) {
          screen.term.write(bytes, () => {
            this.#noteScreen();
            reader.screenShown();
          });
        }
      },
      wait: (deadlineMs) => (current() ? this.#input.wait(deadlineMs) : new Promise(() => {})),
      takeInput: (capacity) => this.#input.take(capacity),
      say: (words) => {
        if (current()) reader.say(words);
      },
      reading: () => reader.reading(),
      recorded: (cast) => {
        if (current()) recording.recorded(cast);
      },
    };
  }

  #noteScreen() {
    const rows = this.parts.screen.screenText();
    const last = this.#screens[this.#screens.length - 1];
    if (last && last.rows.join("\n") === rows.join("\n")) return;
    this.#screens.push({ ms: performance.now(), rows });
    if (this.#screens.length > ScreensKept) this.#screens.shift();
  }

  /**
   * @param {number} thisRun
   * @param {number} status
   * @param {string} [error]
   */
  #ended(thisRun, status, error) {
    if (thisRun !== this.#run || this.#endedRun === thisRun) return;
    this.#endedRun = thisRun;
    this.#input.forget();
    const { screen, keys, reader, offline, recording } = this.parts;
    recording.ended();
    // Once the game's last bytes (its last screen, the caret hidden and the
    // inactive title) are on the terminal.
    screen.term.write("", () => {
      this.#noteScreen();
      this.#state = error ? { state: "ended", status, error } : { state: "ended", status };
      document.getElementById("ended-text").textContent = describeEnd(status);
      document.getElementById("ended").hidden = false;
      keys.keysLive(false);
      keys.showFocusHint();
      offline.lookAgain();
      document.getElementById("play-again").focus();
      reader.tell(describeEnd(status));
    });
  }

  /**
   * An exit() while a wait is suspended halts without running the exit
   * handlers, and an abort or an uncaught exception runs none: the game's
   * end (its last screen, the inactive title) is asked for here. It runs
   * once, so after a plain return this does nothing.
   * @param {number} thisRun
   * @param {import("./contract").SqxInstance | null} game
   * @param {any} error
   */
  #failed(thisRun, game, error) {
    try {
      if (game) game._sqx_present_last();
    } catch (ignored) {
      // the screen stays as it was last drawn
    }
    if (error && error.name === "ExitStatus") {
      this.#ended(thisRun, error.status);
      return;
    }
    const what = typeof error === "number" ? "an uncaught C++ exception"
                                           : String((error && error.message) || error);
    showFatal((game ? "The game stopped on an internal error: "
                    : "The game could not start: ") + what);
    this.#ended(thisRun, AbortStatus, what);
  }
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

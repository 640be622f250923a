// The page around the game: an 80 x 25 xterm.js terminal scaled to the
// window, the game (sqx.js, sqx.wasm) run in it, and what shows when the game
// loses the keyboard, ends or fails. For phones, a bar of the game's keys;
// for screen readers, a switch that has each screen told in a line of words
// (screen-words.js); for a second visit without network, a service worker.
//
// The game's side of the bargain is console/web/WebConsole.cpp: it writes frames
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
//   announcement() what the screen reader line says now ("" while it is off)
//   typed()       the bytes given to the game in this run, the last 1000
//
// A page runs its own build's game only: sqx.wasm is fetched and compiled
// once, and "Play again" starts a fresh instance of that module. When a new
// build is waiting (the service worker found it), the page says so, and
// "Play again" loads the page afresh under the new build instead.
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
  const notices = document.getElementById("notices");
  const keybar = document.getElementById("keybar");
  const softKeyboard = document.getElementById("soft-keyboard");
  const readerSwitch = document.getElementById("reader-switch");
  const announcer = document.getElementById("announce");
  const caption = document.getElementById("caption");
  const roomView = document.getElementById("room-view");
  const rotateHint = document.getElementById("rotate-hint");
  const updateNote = document.getElementById("update-note");
  const build = (document.querySelector('meta[name="sqx-build"]') || {}).content || "";
  // sqx.html carries everything inside it; index.html needs its files
  // served beside it.
  const oneFile = document.documentElement.hasAttribute("data-one-file");

  // The first screen the page painted itself, before the game could, goes
  // (in the same task as the terminal comes, so nothing moves).
  const firstScreen = document.getElementById("first-screen");
  if (firstScreen) firstScreen.remove();

  let state = { state: "loading" };
  let screens = [];
  let run = 0; // which start the current game is, so an old one's news is dropped

  function showFatal(text) {
    fatal.textContent += (fatal.textContent ? "\n" : "") + text;
    fatal.hidden = false;
  }

  if (location.protocol === "file:" && !oneFile) {
    caption.textContent = "";
    document.getElementById("serve-notice").hidden = false;
    state = { state: "ended", status: 1, error: "not served" };
    window.sqx = { screenText: () => [], state: () => state, screens: () => [], announcement: () => "" };
    return;
  }

  if (typeof Terminal !== "function" || typeof createSqx !== "function") {
    caption.textContent = "";
    showFatal("The game could not be loaded: " +
              (typeof Terminal !== "function" ? "xterm.js" : "sqx.js") + " is missing.");
    state = { state: "ended", status: 1, error: "not loaded" };
    window.sqx = { screenText: () => [], state: () => state, screens: () => [], announcement: () => "" };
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

  // On a touch screen the key bar shows, below the terminal when the phone
  // is upright and beside it, with the notices, when it is held sideways.
  const touch = window.matchMedia("(pointer: coarse)");
  function barBeside() {
    return touch.matches && window.innerWidth > window.innerHeight;
  }

  // The largest font at which 80 x 25 cells fit what the notices and the key
  // bar leave of the stage, but no larger than 1.25 times the reader's
  // default font size, so that browser zoom, which shrinks the window in
  // CSS pixels, makes the text larger until the window is full. Where even
  // the smallest font does not fit (a zoom of 400 %), the page scrolls
  // instead, everything in its own place.
  const Smallest = 6;
  function fit() {
    const screen = terminalBox.querySelector(".xterm-screen");
    if (!screen) return;
    const stage = document.getElementById("stage").getBoundingClientRect();
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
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
    sizeRoomView();
  }

  // Upright on a touch screen, the hint to turn it shows only where the
  // text sideways (the bar beside the terminal, the full width as height)
  // would be clearly larger than it is now, by a quarter at least.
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
    rotateHint.hidden = !larger;
  }
  window.addEventListener("resize", fit);
  touch.addEventListener("change", fit);
  if (document.fonts) document.fonts.ready.then(fit);
  fit();

  term.onTitleChange((text) => {
    document.title = text;
  });

  // ------------------------------------------------------------ the keyboard

  let focused = false;
  function showFocusHint() {
    // With the key bar the game plays without the keyboard.
    focusHint.hidden = focused || state.state !== "running" || touch.matches;
  }
  term.textarea.addEventListener("focus", () => { focused = true; showFocusHint(); });
  term.textarea.addEventListener("blur", () => { focused = false; showFocusHint(); });
  focusHint.addEventListener("click", () => term.focus());
  // A key pressed while the game lacks the keyboard gives it back; the key
  // itself only does that. Tab and keys on the page's own controls keep
  // their meaning.
  document.addEventListener("keydown", (event) => {
    if (state.state === "running" && !focused && event.key !== "Tab" &&
        !(event.target instanceof HTMLButtonElement)) {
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

  // Some soft keyboards send keydown 229 ("composing") and then the text in
  // an input event with no composition around it; xterm.js looks for new
  // text in its text area right after such a keydown, and when the text
  // comes later it lets it go. Text that came after a keydown 229 is passed
  // on here unless xterm.js sent data of its own since that keydown.
  let dataEvents = 0;
  let dataAtComposingKey = -1;
  term.onData(() => { dataEvents++; });
  terminalBox.addEventListener("keydown", (event) => {
    dataAtComposingKey = event.keyCode === 229 ? dataEvents : -1;
  }, true);
  terminalBox.addEventListener("input", (event) => {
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

  // ------------------------------------------------------------ the key bar

  // Each key goes in where xterm.js puts what the keyboard types, so the
  // game gets the very bytes the physical key gives. The bar never takes
  // the focus, so a tap does not bring up the soft keyboard; the keyboard
  // key does, by letting the text area ask for it.
  function softKeyboardWanted(wanted) {
    term.textarea.setAttribute("inputmode", wanted ? "text" : "none");
    softKeyboard.setAttribute("aria-pressed", String(wanted));
  }
  softKeyboardWanted(false);
  //
  // A key held down repeats as a keyboard's does: its byte at once, again
  // after 400 ms and then every 60 ms until it is let go. The click that
  // follows a press sends nothing more; a click with no press before it
  // (a screen reader's, or Enter on a focused key) sends the byte once.
  const RepeatDelayMs = 400;
  const RepeatEveryMs = 60;
  let held = null; // {key, pointer, timer}
  let pressed = null; // the key whose press the next click belongs to
  function letGo() {
    if (held) clearTimeout(held.timer);
    held = null;
  }
  function repeat(delay) {
    held.timer = setTimeout(() => {
      if (!held || held.key.disabled) return letGo();
      term.input(held.key.dataset.send, true);
      repeat(RepeatEveryMs);
    }, delay);
  }
  keybar.addEventListener("pointerdown", (event) => {
    const key = event.target.closest(".key");
    if (!key) return;
    event.preventDefault();
    if (key.disabled || key === softKeyboard || event.button > 0) return;
    letGo();
    pressed = key;
    term.input(key.dataset.send, true);
    held = { key, pointer: event.pointerId, timer: 0 };
    repeat(RepeatDelayMs);
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    window.addEventListener(type, (event) => {
      if (held && held.pointer === event.pointerId) letGo();
    });
  }
  keybar.addEventListener("pointerout", (event) => {
    if (held && held.pointer === event.pointerId && event.target.closest(".key") === held.key &&
        !held.key.contains(event.relatedTarget)) {
      letGo();
    }
  });
  // A long touch opens no menu.
  keybar.addEventListener("contextmenu", (event) => event.preventDefault());
  keybar.addEventListener("click", (event) => {
    const key = event.target.closest(".key");
    if (!key) return;
    if (key === pressed) {
      pressed = null;
      return;
    }
    pressed = null;
    if (key === softKeyboard) {
      const wanted = term.textarea.getAttribute("inputmode") === "none";
      softKeyboardWanted(wanted);
      term.textarea.blur();
      if (wanted) term.focus();
      return;
    }
    term.input(key.dataset.send, true);
  });

  // With the soft keyboard open (the visual viewport shorter than the
  // window), the bar rides just above it, over the page.
  const view = window.visualViewport;
  function rideAboveKeyboard() {
    const covered = view ? window.innerHeight - view.height - view.offsetTop : 0;
    const open = touch.matches && covered > 80;
    document.documentElement.classList.toggle("keyboard-open", open);
    keybar.style.bottom = open ? covered + "px" : "";
  }
  if (view) {
    view.addEventListener("resize", rideAboveKeyboard);
    view.addEventListener("scroll", rideAboveKeyboard);
  }

  // Once the game has ended the keys do nothing: they show so, and only
  // "Play again" is live.
  function keysLive(live) {
    if (!live) letGo();
    for (const key of keybar.querySelectorAll(".key")) key.disabled = !live;
  }

  // ---------------------------------------------------------- by ear

  const ReaderKey = "sqx.screenReader";
  let reader = false;
  let told = "";
  let toldRoom = 0;
  let tellTimer = null;

  function tell(text) {
    if (!reader || !text || text === told) return;
    told = text;
    announcer.textContent = text;
  }

  // What the screen says, in words, once it stands: at once for screens the
  // game waits on a key for, a little later for the ones it shows for a
  // time, so that text being typed is not read letter by letter.
  function tellScreen() {
    clearTimeout(tellTimer);
    if (!reader) return;
    const said = ScreenWords.describe(screenText(), toldRoom);
    if (said.room) toldRoom = said.room;
    else if (said.text) toldRoom = 0;
    if (said.settled) tell(said.text);
    else if (said.text) tellTimer = setTimeout(() => tell(said.text), 400);
  }

  // The caption under the key bar, when it shows: the screen's words as
  // they stand, typed text as far as it has come.
  // In a room, the room itself shows there too, in large cells: upright,
  // the terminal's are too small to steer by.
  function showCaption() {
    if (caption.offsetParent === null) return;
    const rows = screenText();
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
  }

  // The room's cells as large as the width and what the key bar leaves of
  // the height allow, up to twice the reader's font size.
  function sizeRoomView() {
    if (roomView.hidden || getComputedStyle(roomView).display === "none") return;
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const left = window.innerHeight - keybar.getBoundingClientRect().bottom - 1.5 * rem;
    const size = Math.min(2 * rem, (window.innerWidth - 2 * rem) / 12.5, left / 11.5);
    roomView.style.fontSize = Math.max(0, Math.floor(size)) + "px";
  }

  function setReader(on) {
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
  }
  readerSwitch.addEventListener("click", () => setReader(!reader));
  try {
    reader = localStorage.getItem(ReaderKey) === "1";
  } catch (ignored) {
    reader = false;
  }
  readerSwitch.setAttribute("aria-pressed", String(reader));

  // --------------------------------------------------------- settings

  // The text's size (the page's and the largest the terminal may take) and
  // high contrast, each kept for the next visit.
  const Sizes = [["normal", 1, "A"], ["large", 1.25, "A+"], ["larger", 1.5, "A++"]];
  const Themes = {
    normal: { background: "#000000", foreground: "#e5e5e5", cursor: "#e5e5e5" },
    contrast: { background: "#000000", foreground: "#ffffff", cursor: "#ffffff" },
  };
  const textSize = document.getElementById("text-size");
  const contrast = document.getElementById("contrast");
  const remembered = (key) => {
    try {
      return localStorage.getItem(key);
    } catch (ignored) {
      return null; // storage off: the settings hold for this visit only
    }
  };
  const remember = (key, value) => {
    try {
      localStorage.setItem(key, value);
    } catch (ignored) {
      // as above
    }
  };
  let sizeNow = 0;
  function setTextSize(name) {
    sizeNow = Math.max(0, Sizes.findIndex(([n]) => n === name));
    const [named, scale, shown] = Sizes[sizeNow];
    document.documentElement.style.fontSize = scale === 1 ? "" : 100 * scale + "%";
    textSize.textContent = shown;
    textSize.setAttribute("aria-label", "Text size: " + named);
    remember("sqx.textSize", named);
    fit();
  }
  function setContrast(on) {
    document.documentElement.classList.toggle("contrast", on);
    contrast.setAttribute("aria-pressed", String(on));
    term.options.theme = on ? Themes.contrast : Themes.normal;
    remember("sqx.contrast", on ? "1" : "0");
  }
  textSize.addEventListener("click", () => setTextSize(Sizes[(sizeNow + 1) % Sizes.length][0]));
  contrast.addEventListener("click", () => setContrast(contrast.getAttribute("aria-pressed") !== "true"));
  setTextSize(remembered("sqx.textSize") || "normal");
  setContrast(remembered("sqx.contrast") === "1");

  // -------------------------------------------------------- the game's door

  const encoder = new TextEncoder();
  let input = new Uint8Array(0);
  let wake = null; // settles the game's current wait
  let given = []; // the bytes typed in this run, for tests: the last 1000

  function typed(data) {
    if (state.state !== "running") return;
    const bytes = encoder.encode(data);
    given = given.concat(Array.from(bytes)).slice(-1000);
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
        if (thisRun === run) term.write(bytes, () => { noteScreen(); tellScreen(); showCaption(); });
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
    // Once the game's last bytes (its last screen, the caret hidden and the
    // inactive title) are on the terminal.
    term.write("", () => {
      noteScreen();
      state = error ? { state: "ended", status, error } : { state: "ended", status };
      endedText.textContent = describe(status);
      endedPanel.hidden = false;
      keysLive(false);
      showFocusHint();
      if (registration) registration.update().catch(() => {});
      playAgain.focus();
      tell(describe(status));
    });
  }

  // This page's WebAssembly, compiled once for every run of the page, so
  // that "Play again" never fetches sqx.wasm again: by then the server or
  // the cache may hold another build's, whose imports this sqx.js lacks. A
  // fetch that failed is tried again on the next start.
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

  // main runs as an asynchronous call, so that however the game ends (a
  // return, exit() from deep inside a resumed wait, an abort) the news comes
  // back here rather than as an uncaught error.
  function start() {
    const thisRun = ++run;
    input = new Uint8Array(0);
    given = [];
    wake = null;
    screens = [];
    fatal.textContent = "";
    fatal.hidden = true;
    endedPanel.hidden = true;
    keysLive(true);
    told = "";
    toldRoom = 0;
    caption.textContent = "";
    roomView.hidden = true;
    term.reset();
    state = { state: "running" };
    term.focus();
    showFocusHint();
    let game = null;
    let notStarted;
    const startFailed = new Promise((resolve, reject) => { notStarted = reject; });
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
        return game.ccall("main", "number", [], [], { async: true });
      })
      .then(
        (status) => ended(thisRun, status),
        (error) => {
          // An exit() while a wait is suspended halts without running the
          // exit handlers, and an abort or an uncaught exception runs none:
          // the game's end (its last screen, the inactive title) is asked
          // for here. It runs once, so after a plain return this does nothing.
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
        });
  }

  // ------------------------------------------------------- a new build

  let registration = null;
  let newBuild = false;

  function newBuildReady() {
    newBuild = true;
    updateNote.textContent = "A new version is ready: Play again starts it.";
  }

  // The new build takes charge, then the page comes afresh from it; should
  // it never take charge, the page comes afresh all the same, from the old.
  function loadNewBuild() {
    playAgain.disabled = true;
    const waiting = registration && registration.waiting;
    if (waiting) {
      navigator.serviceWorker.addEventListener("controllerchange", () => location.reload());
      waiting.postMessage("take over");
      setTimeout(() => location.reload(), 3000);
    } else {
      location.reload();
    }
  }

  playAgain.addEventListener("click", () => (newBuild ? loadNewBuild() : start()));

  window.addEventListener("error", (event) => showFatal("Error: " + event.message));
  window.addEventListener("unhandledrejection", (event) => showFatal("Error: " + event.reason));

  window.sqx = {
    screenText,
    state: () => state,
    screens: () => screens.map((s) => ({ ms: s.ms, rows: s.rows.slice() })),
    announcement: () => announcer.textContent,
    typed: () => given.slice(),
  };

  start();

  // A second visit plays without network: the service worker keeps the
  // site, as of this build. It is told which build this page is, and looked
  // at again for a new build each time a game ends.
  if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol) && !oneFile) {
    const workers = navigator.serviceWorker;
    const hadWorker = workers.controller !== null;
    const tellBuild = (worker) => { if (worker) worker.postMessage({ build }); };
    workers.addEventListener("controllerchange", () => {
      tellBuild(workers.controller);
      // Another page of this site let a new build take charge.
      if (hadWorker) newBuildReady();
    });
    // This script may come after the page's load event.
    const whenLoaded = (then) => (document.readyState === "complete" ? then()
                                                                       : window.addEventListener("load", then));
    whenLoaded(() => {
      workers.register("sw.js").then((found) => {
        registration = found;
        workers.ready.then((ready) => tellBuild(ready.active));
        const installed = (worker) => {
          if (worker.state === "installed" && workers.controller) newBuildReady();
        };
        if (found.waiting) installed(found.waiting);
        found.addEventListener("updatefound", () => {
          const worker = found.installing;
          if (worker) worker.addEventListener("statechange", () => installed(worker));
        });
      }).catch((error) => {
        console.info("No offline copy: " + error);
      });
    });
  }
})();

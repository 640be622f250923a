// The page around the game: the terminal (terminal.js), the keys and the key
// bar (keys.js), the screen reader's line (reader.js), the settings, the run
// of the game and its end (run.js), its recording (recording.js) and the
// offline copy (offline.js), put together here once xterm.js and sqx.js
// have loaded.
//
// For tests, window.sqx (contract.d.ts, TestHooks):
//   screenText()  the 25 rows on the terminal, trailing blanks removed
//   state()       {state: "loading"} before the game runs, {state: "running"},
//                 or {state: "ended", status: N} with the exit status (0 after
//                 "3. Quit", 255 after Ctrl+C, 1 or 3 after a fatal message,
//                 134 after an abort), plus error: "..." when it failed
//   screens()     the screens shown so far, [{ms, rows}] with ms on the
//                 page's clock (performance.now(), 0 at navigation); the last
//                 1000 kept
//   announcement() the screen reader line's last words ("" while it is off)
//   announcements(from) what it told in this game from the one numbered
//                 `from` (0 the first) on, of the last 1000
//   typed()       the bytes given to the game in this run, the last 1000
import { attachKeys } from "./keys.js";
import { keepOffline } from "./offline.js";
import { openReader } from "./reader.js";
import { keepRecording } from "./recording.js";
import { Run, showFatal } from "./run.js";
import { attachSettings } from "./settings.js";
import { openTerminal } from "./terminal.js";

const build = /** @type {HTMLMetaElement | null} */ (document.querySelector('meta[name="sqx-build"]'))
  ?.content || "";
// sqx.html carries everything inside it; index.html needs its files served
// beside it.
const oneFile = document.documentElement.hasAttribute("data-one-file");

// The first screen the page painted itself, before the game could, goes (in
// the same task as the terminal comes, so nothing moves).
document.getElementById("first-screen")?.remove();

window.addEventListener("error", (event) => showFatal("Error: " + event.message));
window.addEventListener("unhandledrejection", (event) => showFatal("Error: " + event.reason));

if (typeof Terminal !== "function" || typeof createSqx !== "function") {
  document.getElementById("caption").textContent = "";
  showFatal("The game could not be loaded: " +
            (typeof Terminal !== "function" ? "xterm.js" : "sqx.js") + " is missing.");
  /** @type {import("./contract").PageState} */
  const state = { state: "ended", status: 1, error: "not loaded" };
  window.sqx = { screenText: () => [], state: () => state, screens: () => [],
                 announcement: () => "", announcements: () => [], typed: () => [] };
} else {
  const screen = openTerminal();
  /** @type {Run} */
  let run = null;
  const keys = attachKeys(screen.term, () => run.state().state === "running");
  const reader = openReader(screen);
  attachSettings(screen);
  const offline = keepOffline(build, !oneFile);
  const recording = keepRecording(document.getElementById("save-recording"));
  run = new Run({ screen, keys, reader, offline, recording, oneFile });
  document.getElementById("play-again").addEventListener("click", () =>
    (offline.newBuild() ? offline.loadNewBuild() : run.start()));
  window.sqx = {
    screenText: screen.screenText,
    state: () => run.state(),
    screens: () => run.screens(),
    announcement: reader.announcement,
    announcements: reader.announcements,
    typed: () => run.typed(),
  };
  run.start();
}

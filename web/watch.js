// The "Watch a recording" view: a recording of a game (sqx --record FILE)
// played by asciinema-player, chosen from disk or named beside the site
// (watch.html?cast=NAME.cast), with its markers as chapters, a speed and a
// pause. The site's service worker keeps the view, and every recording it
// has played, for a visit without network.
//
// For tests, window.sqxWatch:
//   state()       {state: "empty"}, {state: "loading"}, {state: "ready",
//                 name, chapters: [label, ...]} or {state: "failed", error}
//   screenText()  the rows the player's terminal shows, trailing blanks removed
//   playing()     whether the recording is playing
//   time()        the player's position, in seconds
(function () {
  "use strict";

  const playerBox = document.getElementById("player");
  const fileInput = /** @type {HTMLInputElement} */ (document.getElementById("cast-file"));
  const speedChoice = /** @type {HTMLSelectElement} */ (document.getElementById("speed"));
  const playPause = /** @type {HTMLButtonElement} */ (document.getElementById("play-pause"));
  const status = document.getElementById("watch-status");
  const chapters = document.getElementById("chapters");
  const chapterList = document.getElementById("chapter-list");
  const back = document.getElementById("back");
  const meta = /** @type {HTMLMetaElement | null} */ (document.querySelector('meta[name="sqx-build"]'));
  const build = meta ? meta.content : "";

  /** @type {WatchState} */
  let state = { state: "empty" };
  /** @type {import("asciinema-player").Player | null} */
  let player = null;
  let playing = false;
  let recording = null; // {name, text, cols, rows}
  let loads = 0; // which load is the latest, so an older one's news is dropped

  // ------------------------------------------------------- the recording

  // A name beside this page, and nothing else: letters, digits, "_", "-"
  // and inner dots, ending in ".cast"; no folder, no other origin.
  const CastName = /^[A-Za-z0-9_-][A-Za-z0-9._-]*\.cast$/;

  function castUrl(name) {
    if (!CastName.test(name) || name.includes("..")) return null;
    const url = new URL(name, location.href);
    return url.origin === location.origin ? url : null;
  }

  // The header and the markers of an asciicast of version 2 (times from the
  // start) or 3 (times from the event before); throws on a file that is not one.
  function readCast(text) {
    const lines = text.split("\n").filter((line) => line.trim() !== "");
    let header;
    try {
      header = JSON.parse(lines[0]);
    } catch {
      throw new Error("it is not a recording (its first line is not JSON)");
    }
    const version = header && header.version;
    if (version !== 2 && version !== 3) throw new Error("it is not an asciicast of version 2 or 3");
    const size = version === 2 ? header : header.term || {};
    const markers = [];
    let at = 0;
    for (const line of lines.slice(1)) {
      if (!line.startsWith("[")) continue;
      let event;
      try {
        event = JSON.parse(line);
      } catch {
        throw new Error("a line of it is not JSON: " + line.slice(0, 40));
      }
      at = version === 2 ? event[0] : at + event[0];
      if (event[1] === "m") markers.push({ at, label: String(event[2] || "") });
    }
    return { cols: size.width || size.cols || 80, rows: size.height || size.rows || 25, markers };
  }

  // A recording that cannot be played takes the place of the one before.
  function fail(error) {
    if (player) player.dispose();
    player = null;
    playPause.disabled = true;
    showPlaying(false);
    showChapters([]);
    state = { state: "failed", error };
    status.textContent = "This recording cannot be played: " + error + ".";
  }

  function load(name, getText) {
    const thisLoad = ++loads;
    state = { state: "loading" };
    status.textContent = "Loading " + name + "...";
    Promise.resolve().then(getText).then((text) => {
      if (thisLoad !== loads) return;
      const cast = readCast(text);
      recording = { name, text, cols: cast.cols, rows: cast.rows };
      showChapters(cast.markers);
      return mount(0, false).then(() => {
        if (thisLoad !== loads) return;
        state = { state: "ready", name, chapters: cast.markers.map((marker) => marker.label) };
        const count = cast.markers.length;
        status.textContent = name + ": " + (count === 0 ? "no chapters." : count === 1 ? "1 chapter."
                                                                           : count + " chapters.");
      });
    }).catch((error) => {
      if (thisLoad === loads) fail(String((error && error.message) || error));
    });
  }

  // ---------------------------------------------------------- the player

  // The player for the recording at `speed`, at `time` seconds, playing or
  // not; its speed is fixed when it is made, so a new speed makes it anew.
  function mount(time, play) {
    if (player) player.dispose();
    playing = false;
    const speed = Number(speedChoice.value) || 1;
    player = AsciinemaPlayer.create({ data: recording.text }, playerBox, {
      cols: recording.cols, rows: recording.rows, speed, fit: "both", preload: true,
      terminalFontFamily: "'DejaVu Sans Mono', monospace",
    });
    const made = player;
    made.addEventListener("playing", () => { if (made === player) showPlaying(true); });
    made.addEventListener("pause", () => { if (made === player) showPlaying(false); });
    made.addEventListener("ended", () => { if (made === player) showPlaying(false); });
    playPause.disabled = false;
    showPlaying(false);
    return made.seek(time).then(() => (play ? made.play() : undefined));
  }

  function showPlaying(now) {
    playing = now;
    playPause.textContent = now ? "Pause" : "Play";
  }

  function showChapters(markers) {
    chapterList.replaceChildren(...markers.map((marker, index) => {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "chapter";
      button.textContent = marker.label || "Chapter " + (index + 1);
      const time = document.createElement("span");
      time.className = "chapter-time";
      time.textContent = " " + clock(marker.at);
      button.append(time);
      button.addEventListener("click", () => { if (player) player.seek({ marker: index }); });
      item.append(button);
      return item;
    }));
    chapters.hidden = markers.length === 0;
  }

  // Seconds as m:ss.
  function clock(seconds) {
    const whole = Math.floor(seconds);
    return Math.floor(whole / 60) + ":" + String(whole % 60).padStart(2, "0");
  }

  playPause.addEventListener("click", () => {
    if (player) (playing ? player.pause() : player.play());
  });

  speedChoice.addEventListener("change", () => {
    if (player) mount(player.getCurrentTime(), playing);
  });

  fileInput.addEventListener("change", () => {
    const file = fileInput.files && fileInput.files[0];
    if (file) load(file.name, () => file.text());
  });

  // The terminal's rows as the player draws them.
  function screenText() {
    const lines = playerBox.querySelectorAll(".ap-term-text .ap-row");
    return Array.from(lines, (line) => line.textContent.replace(/\u00a0/g, " ").replace(/\s+$/, ""));
  }

  // A recording named in the address, fetched from beside the page.
  const named = new URLSearchParams(location.search).get("cast");
  if (named !== null) {
    const url = castUrl(named);
    if (!url) {
      fail("only a .cast file beside this page can be named (letters, digits, '.', '_' and '-')");
    } else {
      load(named, () => fetch(url, { credentials: "same-origin" }).then((response) => {
        if (!response.ok) throw new Error(named + " is not there (" + response.status + ")");
        return response.text();
      }));
    }
  }

  // The page this one came from, in a single file that holds both.
  if (location.protocol === "blob:") {
    back.addEventListener("click", (event) => {
      event.preventDefault();
      history.back();
    });
  }

  window.sqxWatch = {
    state: () => state,
    screenText,
    playing: () => playing,
    time: () => (player ? player.getCurrentTime() : 0),
  };

  // The site kept for a visit without network, as the game's page keeps it.
  if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol)) {
    const workers = navigator.serviceWorker;
    const tellBuild = (worker) => { if (worker) worker.postMessage({ build }); };
    workers.addEventListener("controllerchange", () => tellBuild(workers.controller));
    const register = () => workers.register("sw.js").then(() => workers.ready)
      .then((ready) => tellBuild(ready.active))
      .catch((error) => console.info("No offline copy: " + error));
    if (document.readyState === "complete") register();
    else window.addEventListener("load", register);
  }
})();

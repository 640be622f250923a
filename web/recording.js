// The game's recording, saved as a file: the game (console/WebConsole.cpp)
// records its frames and chapters as an asciicast, the same as sqx --record
// writes, and hands the text over (contract.d.ts: SqxPage.recorded) when the
// page asks for it (SqxInstance._sqx_send_recording) and once more at its
// end. "Save recording" downloads the newest as a .cast file.

/**
 * @typedef {object} Recording
 * @property {(game: import("./contract").SqxInstance) => void} started  a new game runs
 * @property {(cast: Uint8Array<ArrayBuffer>) => void} recorded  the game's recording so far
 * @property {() => void} ended  the game has gone: its last recording stays
 */

/** @param {Date} at */
export function castFileName(at) {
  const two = (/** @type {number} */ n) => String(n).padStart(2, "0");
  return `sqx-${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}-` +
         `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}.cast`;
}

/**
 * @param {HTMLElement} button  the "Save recording" control
 * @returns {Recording}
 */
export function keepRecording(button) {
  /** @type {import("./contract").SqxInstance | null} */
  let game = null;
  /** @type {Uint8Array<ArrayBuffer> | null} */
  let cast = null;

  const save = () => {
    if (game) game._sqx_send_recording(); // answers through recorded(), at once
    if (!cast) return;
    const url = URL.createObjectURL(new Blob([cast], { type: "application/x-asciicast" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = castFileName(new Date());
    document.body.append(link);
    link.click();
    link.remove();
    // The download has its own copy once it starts.
    window.setTimeout(() => URL.revokeObjectURL(url), 10000);
  };
  button.addEventListener("click", save);

  return {
    started: (instance) => { game = instance; cast = null; },
    recorded: (bytes) => { cast = bytes; },
    ended: () => { game = null; },
  };
}

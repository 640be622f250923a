// The settings: the text's size (the page's and the largest the terminal may
// take) and high contrast, each kept for the next visit.
import { Themes } from "./terminal.js";

/** @type {[string, number, string][]} name, scale, what the button shows */
const Sizes = [["normal", 1, "A"], ["large", 1.25, "A+"], ["larger", 1.5, "A++"]];

/** @param {string} key */
function remembered(key) {
  try {
    return localStorage.getItem(key);
  } catch (ignored) {
    return null; // storage off: the settings hold for this visit only
  }
}

/**
 * @param {string} key
 * @param {string} value
 */
function remember(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (ignored) {
    // as above
  }
}

/** @param {import("./terminal.js").Screen} screen */
export function attachSettings(screen) {
  const textSize = document.getElementById("text-size");
  const contrast = document.getElementById("contrast");
  let sizeNow = 0;
  /** @param {string} name */
  const setTextSize = (name) => {
    sizeNow = Math.max(0, Sizes.findIndex(([n]) => n === name));
    const [named, scale, shown] = Sizes[sizeNow];
    document.documentElement.style.fontSize = scale === 1 ? "" : 100 * scale + "%";
    textSize.textContent = shown;
    textSize.setAttribute("aria-label", "Text size: " + named);
    remember("sqx.textSize", named);
    screen.fit();
  };
  /** @param {boolean} on */
  const setContrast = (on) => {
    document.documentElement.classList.toggle("contrast", on);
    contrast.setAttribute("aria-pressed", String(on));
    screen.term.options.theme = on ? Themes.contrast : Themes.normal;
    remember("sqx.contrast", on ? "1" : "0");
  };
  textSize.addEventListener("click", () => setTextSize(Sizes[(sizeNow + 1) % Sizes.length][0]));
  contrast.addEventListener("click", () => setContrast(contrast.getAttribute("aria-pressed") !== "true"));
  setTextSize(remembered("sqx.textSize") || "normal");
  setContrast(remembered("sqx.contrast") === "1");
}

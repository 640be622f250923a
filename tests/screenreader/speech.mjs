// What the test's screen reader said (harness.py): the speech log read as
// [{at, text}], `at` in milliseconds since the epoch, and waits on it.
import { readFileSync } from "node:fs";

export const logPath = process.env.SQX_SPEECH_LOG || "";

export function spoken() {
  const said = [];
  for (const line of readFileSync(logPath, "utf8").split("\n")) {
    const match = line.match(/^(\d+)\.(\d{9}) (.*)$/);
    if (match) said.push({ at: Number(match[1]) * 1000 + Number(match[2]) / 1e6, text: match[3] });
    else if (line && said.length) said[said.length - 1].text += " " + line;
  }
  return said;
}

export const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// The first thing said from index `from` on that `check(text)` holds for:
// {index, at, text}. Throws, with all that was said, when none comes in time.
export async function waitForSpoken(what, check, from = 0, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const said = spoken();
    const index = said.findIndex((s, i) => i >= from && check(s.text));
    if (index >= 0) return { index, ...said[index] };
    if (Date.now() > deadline) {
      throw new Error(`orca did not speak ${what} within ${timeoutMs} ms; it said:\n` +
                      said.map((s) => `  ${s.text}`).join("\n"));
    }
    await pause(50);
  }
}

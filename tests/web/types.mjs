// Both sides of the page's contract with the game type-checked against
// web/contract.d.ts by the TypeScript compiler: the page's modules (as
// web/tsconfig.json lists them) and the JavaScript that the game's EM_JS
// functions in console/web/WebConsole.cpp run, taken out of the C++ into a
// script of their own, each as a function whose parameters are numbers (as
// emscripten passes every C value), with Module.sqxPage typed as SqxPage.
//
// Usage: node types.mjs TSC   (exits 77 when TSC is missing)
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [tsc] = process.argv.slice(2);
if (!tsc || !existsSync(tsc)) {
  console.log(`typescript is missing (${tsc}): npm ci in web/`);
  process.exit(77);
}
const web = new URL("../../web/", import.meta.url).pathname;
const console_ = new URL("../../console/web/", import.meta.url).pathname;

// EM_JS(type, Name, (params), { body }); and EM_ASYNC_JS alike, each closed
// by "});" at the start of a line.
const EmJs = /^EM_(ASYNC_)?JS\([^,]+,\s*(\w+),\s*\(([^)]*)\),\s*\{\n([^]*?)\n\}\);$/gm;

function gameSide(source) {
  const functions = [...source.matchAll(EmJs)].map(([, async, name, params, body]) => {
    const names = params.split(",").map((p) => p.trim()).filter(Boolean)
      .map((p) => p.match(/(\w+)$/)[1]);
    const docs = names.map((n) => ` * @param {number} ${n}`).join("\n");
    return `/**\n${docs || " * (no parameters)"}\n */\n` +
           `${async ? "async " : ""}function ${name}(${names.join(", ")}) {\n${body}\n}\n`;
  });
  return functions;
}

const functions = gameSide(readFileSync(join(console_, "WebConsole.cpp"), "utf8"));
if (functions.length === 0) {
  console.error("no EM_JS function found in console/web/WebConsole.cpp");
  process.exit(1);
}

// What emscripten gives an EM_JS body.
const prelude = `// @ts-check
/** @type {{ sqxPage: import(${JSON.stringify(join(web, "contract"))}).SqxPage }} */
const Module = /** @type {any} */ (globalThis).Module;
/** @type {Uint8Array} */
const HEAPU8 = /** @type {any} */ (globalThis).HEAPU8;
/** @type {(pointer: number) => string} */
const UTF8ToString = /** @type {any} */ (globalThis).UTF8ToString;
export {};
`;

const dir = mkdtempSync(join(tmpdir(), "sqx-types-"));
try {
  writeFileSync(join(dir, "game-side.js"), prelude + functions.join("\n"));
  const page = JSON.parse(readFileSync(join(web, "tsconfig.json"), "utf8"));
  writeFileSync(join(dir, "tsconfig.json"), JSON.stringify({
    extends: join(web, "tsconfig.json"),
    include: [...page.include.map((file) => join(web, file)), "game-side.js"],
  }));
  console.log(`checking ${functions.length} EM_JS functions and ${page.include.length} page files`);
  const run = spawnSync(process.execPath, [tsc, "-p", join(dir, "tsconfig.json")], { stdio: "inherit" });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(dir, { recursive: true, force: true });
}

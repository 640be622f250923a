// The page's modules bundled into one script for sqx.html
// (web/finish-site.mjs): each module run once, after those it imports, with
// what it imports under the names it asked for; and the forms the bundle
// cannot carry over refused at build time rather than broken in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInNewContext } from "node:vm";
import { bundle } from "../../web/finish-site.mjs";

// The bundle of `modules` ({name: text}) from main.js, run: main.js's
// exports and the order the modules ran in.
function runBundle(modules) {
  const dir = mkdtempSync(join(tmpdir(), "sqx-bundle-"));
  try {
    for (const [name, text] of Object.entries(modules)) writeFileSync(join(dir, name), text);
    const ran = [];
    const main = runInNewContext(bundle(dir, "main.js") + '\nmodules["main.js"];', { ran });
    return { main, ran };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("each module runs once, after what it imports, its names as asked for", () => {
  const { main, ran } = runBundle({
    "main.js": 'import { twice, Ten as Start } from "./twice.js";\n' +
               'import { Base } from "./base.js";\n' +
               'ran.push("main");\n' +
               "export const result = [twice(Start), Base];\n",
    "twice.js": 'import { Base } from "./base.js";\n' +
                'ran.push("twice");\n' +
                "export function twice(n) { return 2 * n; }\n" +
                "export const Ten = 10 + Base;\n",
    "base.js": 'ran.push("base");\nexport const Base = 1;\nexport class Unused {}\n',
  });
  assert.deepEqual([...ran], ["base", "twice", "main"]);
  assert.deepEqual([...main.result], [22, 1]);
});

test("what the bundle would get wrong fails the build", () => {
  const cases = [
    // main.js's text, the other modules, what the refusal says
    ["export let count = 0;\n", {}, /exported let/],
    ["export default 1;\n", {}, /import or export the bundle does not take/],
    ['import base from "./base.js";\n', { "base.js": "export const a = 1;\n" },
     /import or export the bundle does not take/],
    ["const a = 1;\nexport { a };\n", {}, /import or export the bundle does not take/],
    ['import { a } from "./a.js";\n', { "a.js": 'import { b } from "./main.js";\nexport const a = 1;\n' },
     /modules import each other: main\.js -> a\.js -> main\.js/],
  ];
  for (const [main, others, refusal] of cases) {
    assert.throws(() => runBundle({ "main.js": main, ...others }), refusal, main);
  }
});

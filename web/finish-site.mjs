// The build's last steps for the browser site, run by CMake with node.
//   node finish-site.mjs worker SITE TEMPLATE
//     writes SITE/sw.js from the worker's template: its version is a hash of
//     every other file of the site, its list those files; and the version
//     into SITE/index.html, so that a page knows which build it is
//   node finish-site.mjs one-file SITE ONE_FILE_JS OUT
//     writes OUT, the whole game in one page: SITE/index.html with the
//     style sheets, the scripts and the icon written into it, and the game
//     from ONE_FILE_JS (built with its WebAssembly inside)
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

function siteFiles(site) {
  return readdirSync(site, { withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name !== "sw.js")
    .map((entry) => entry.name)
    .sort();
}

// The page's build, left empty in the text the version is a hash of, so
// that writing it again gives the same version.
const BuildMeta = /<meta name="sqx-build" content="[^"]*">/;
const buildMeta = (version) => `<meta name="sqx-build" content="${version}">`;

function writeWorker(site, template) {
  const files = siteFiles(site);
  const page = readFileSync(join(site, "index.html"), "utf8");
  if (!BuildMeta.test(page)) throw new Error("index.html has no " + BuildMeta);
  const hash = createHash("sha256");
  for (const name of files) {
    const bytes = name === "index.html" ? page.replace(BuildMeta, buildMeta(""))
                                        : readFileSync(join(site, name));
    hash.update(name).update("\0").update(bytes);
  }
  const version = hash.digest("hex").slice(0, 16);
  // The page first: sw.js, written last, stays the newer of the two.
  writeFileSync(join(site, "index.html"), page.replace(BuildMeta, buildMeta(version)));
  const text = readFileSync(template, "utf8")
    .replace("@SITE_VERSION@", version)
    .replace("@SITE_FILES@", files.map((name) => JSON.stringify(name)).join(", "));
  writeFileSync(join(site, "sw.js"), text);
}

// A script's text made safe inside <script>...</script>.
function scriptText(text) {
  return text.replace(/<\/(script)/gi, "<\\/$1");
}

// The page's modules as one script: each module's text in a function of its
// own, run after the modules it imports, its exports returned. Only the
// forms the page uses are taken: `import { a, b as c } from "./x.js";` and
// `export function` / `export const`; anything else is refused, so that a
// module the bundle would get wrong fails the build.
const ImportLine = /^import \{([^}]*)\} from "\.\/([\w-]+\.js)";\n/gm;
const ExportDeclaration = /^export (?:async )?(function\*?|const|let|class) ([\w$]+)/gm;

export function bundle(site, entry) {
  const done = new Map(); // module -> its function's text, in the order run
  const visiting = new Set();
  const visit = (name) => {
    if (done.has(name)) return;
    if (visiting.has(name)) throw new Error(`modules import each other: ${[...visiting, name].join(" -> ")}`);
    visiting.add(name);
    const text = readFileSync(join(site, name), "utf8");
    const imports = [...text.matchAll(ImportLine)];
    for (const [, , from] of imports) visit(from);
    const exported = [];
    let body = text.replace(ImportLine, (line, names, from) => {
      const bindings = names.split(",").map((n) => n.trim()).filter(Boolean)
        .map((n) => n.replace(/^([\w$]+) as ([\w$]+)$/, "$1: $2"));
      return `const { ${bindings.join(", ")} } = modules[${JSON.stringify(from)}];\n`;
    });
    body = body.replace(ExportDeclaration, (line, kind, declared) => {
      if (kind === "let") throw new Error(`${name}: an exported let would not follow its changes`);
      exported.push(declared);
      return line.slice("export ".length);
    });
    if (/^\s*(import|export)\b/m.test(body)) throw new Error(`${name}: an import or export the bundle does not take`);
    visiting.delete(name);
    done.set(name, `modules[${JSON.stringify(name)}] = (() => {\n${body}\nreturn { ${exported.join(", ")} };\n})();\n`);
  };
  visit(entry);
  return "const modules = {};\n" + [...done.values()].join("");
}

function writeOneFile(site, oneFileJs, out) {
  const read = (name) => readFileSync(join(site, name), "utf8");
  let page = read("index.html");
  const replace = (pattern, by) => {
    if (!pattern.test(page)) throw new Error(`index.html has no ${pattern}`);
    page = page.replace(pattern, () => by);
  };
  replace(/<html lang="en">/, '<html lang="en" data-one-file>');
  const icon = "data:image/svg+xml;base64," + readFileSync(join(site, "icon.svg")).toString("base64");
  replace(/<link rel="icon" href="icon.svg"/, `<link rel="icon" href="${icon}"`);
  replace(/<link rel="manifest"[^>]*>\n/, "");
  replace(/<link rel="apple-touch-icon"[^>]*>\n/, "");
  for (const sheet of ["xterm.css", "page.css"]) {
    replace(new RegExp(`<link rel="stylesheet" href="${sheet}">`), `<style>\n${read(sheet)}</style>`);
  }
  // The scripts the page loads once it has painted, written in its place,
  // the page's modules bundled into one.
  const scripts = ["xterm.js", "sqx.js"].map((script) => {
    const text = script === "sqx.js" ? readFileSync(oneFileJs, "utf8") : read(script);
    return `<script>\n${scriptText(text)}\n</script>`;
  });
  scripts.push(`<script type="module">\n${scriptText(bundle(site, "main.js"))}\n</script>`);
  replace(/<script>\n\/\/ The page paints its first screen[^]*?<\/script>/, scripts.join("\n"));
  writeFileSync(out, page);
}

// Run as a program; imported (by its test), it only gives bundle().
if (import.meta.url === pathToFileURL(resolve(process.argv[1] ?? "")).href) {
  const [what, ...args] = process.argv.slice(2);
  if (what === "worker" && args.length === 2) writeWorker(...args);
  else if (what === "one-file" && args.length === 3) writeOneFile(...args);
  else {
    console.error("usage: node finish-site.mjs worker SITE TEMPLATE | one-file SITE ONE_FILE_JS OUT");
    process.exit(2);
  }
}

// The page on a desktop: browser zoom makes the text larger, and the focus
// hint and the end line appear without moving anything.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, served, skipUnlessReady, waitForMenu, waitForState } from "./chromium.mjs";

skipUnlessReady();
const browser = await launch();
const site = await served();

// The terminal's font in device pixels at a window of `width` x `height`
// device pixels shown at `zoom` (browser zoom: the page sees a window
// `zoom` times smaller in CSS pixels, each `zoom` device pixels wide).
async function deviceFont(page, width, height, zoom) {
  await page.setViewport({ width: Math.round(width / zoom), height: Math.round(height / zoom),
                           deviceScaleFactor: zoom });
  await new Promise((done) => setTimeout(done, 300));
  return page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".xterm-rows")).fontSize) *
                             devicePixelRatio);
}

test("browser zoom makes the text larger until the window is full", async () => {
  const page = await browser.newPage();
  await page.goto(site.address, { waitUntil: "load" });
  await waitForMenu(page);
  const fonts = [];
  for (const zoom of [1, 1.5, 2]) fonts.push(await deviceFont(page, 1920, 1080, zoom));
  console.log(`1920 x 1080 at 100, 150, 200 %: ${fonts.join(", ")} device px`);
  assert.ok(fonts[1] > fonts[0] && fonts[2] >= fonts[1], fonts.join(", "));
  // Where the window is full already, zoom cannot make it smaller.
  const small = [await deviceFont(page, 1280, 800, 1), await deviceFont(page, 1280, 800, 2)];
  console.log(`1280 x 800 at 100, 200 %: ${small.join(", ")} device px`);
  assert.ok(small[1] >= small[0], small.join(", "));
  await page.close();
});

test("the focus hint and the end line take a space of their own: nothing moves", async () => {
  const page = await browser.newPage();
  await page.goto(site.address, { waitUntil: "load" });
  await waitForMenu(page);
  // The terminal's box, the tools' box, and the notices' line (top and
  // height; its width is its text's).
  const where = () => page.evaluate(() => {
    const box = (s) => document.querySelector(s).getBoundingClientRect();
    return [JSON.stringify(box("#terminal")), JSON.stringify(box("#tools")),
            box("#notices").top, box("#notices").height];
  });
  const before = await where();
  await page.evaluate(() => document.activeElement.blur());
  assert.equal(await page.$eval("#focus-hint", (e) => e.hidden), false);
  assert.deepEqual(await where(), before, "the focus hint moved something");
  await page.focus(".xterm textarea");
  await page.keyboard.type("3");
  await waitForState(page, JSON.stringify({ state: "ended", status: 0 }));
  assert.equal(await page.$eval("#ended", (e) => e.hidden), false);
  assert.deepEqual(await where(), before, "the end line moved something");
  await page.close();
});

test.after(async () => {
  await browser.close();
  await site.close();
});

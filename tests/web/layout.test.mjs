// The page on a desktop: browser zoom makes the text larger, and the focus
// hint and the end line appear without moving anything; at 200 and 400 %,
// on the smallest phone and on a tablet, nothing covers anything and all of
// it can be reached.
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

// The boxes that must not cover one another, and whether the page can
// scroll to what lies outside the window.
function boxes(page) {
  return page.evaluate(() => {
    const shown = (e) => !!e && getComputedStyle(e).display !== "none" && e.getClientRects().length > 0;
    const parts = {};
    for (const [name, selector] of [["switch", "#reader-switch"], ["hint", "#rotate-hint"],
                                    ["settings", "#settings"],
                                    ["terminal", ".xterm-screen"], ["notices", "#notices"],
                                    ["keybar", "#keybar"], ["caption", "#caption"]]) {
      const element = document.querySelector(selector);
      if (shown(element) && element.getBoundingClientRect().height > 0) {
        const box = element.getBoundingClientRect();
        parts[name] = { left: box.left + scrollX, top: box.top + scrollY,
                        right: box.right + scrollX, bottom: box.bottom + scrollY };
      }
    }
    const scroller = document.scrollingElement;
    return { parts, width: innerWidth, height: innerHeight,
             scrollWidth: Math.max(scroller.scrollWidth, document.body.scrollWidth),
             scrollHeight: Math.max(scroller.scrollHeight, document.body.scrollHeight),
             hint: shown(document.getElementById("rotate-hint")) };
  });
}

test("at 200 and 400 %, on the smallest phone and a tablet: nothing covered, all of it reachable", async () => {
  const page = await browser.newPage();
  const cases = [
    // name, viewport, the hint to turn the screen shown
    ["1280 x 800 at 200 %", { width: 640, height: 400, deviceScaleFactor: 2 }, false],
    ["1280 x 800 at 400 %", { width: 320, height: 200, deviceScaleFactor: 4 }, false],
    ["a 320 x 568 phone", { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, false],
    ["a 768 x 1024 tablet", { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, false],
    ["a 390 x 844 phone", { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, true],
  ];
  for (const [name, viewport, hint] of cases) {
    await page.setViewport(viewport);
    await page.goto(site.address, { waitUntil: "load" });
    await page.waitForFunction(() => window.sqx && window.sqx.screenText().some((row) => row));
    await new Promise((done) => setTimeout(done, 300));
    const seen = await boxes(page);
    const names = Object.keys(seen.parts);
    for (const wanted of ["switch", "terminal", "notices"]) assert.ok(names.includes(wanted), `${name}: no ${wanted}`);
    if (viewport.hasTouch) assert.ok(names.includes("keybar"), `${name}: no key bar`);
    for (let i = 0; i < names.length; i++) {
      const a = seen.parts[names[i]];
      assert.ok(a.left >= -0.5 && a.top >= -0.5, `${name}: ${names[i]} is above or left of the page`);
      assert.ok(a.right <= seen.scrollWidth + 0.5 && a.bottom <= seen.scrollHeight + 0.5,
                `${name}: ${names[i]} cannot be scrolled to`);
      for (let j = i + 1; j < names.length; j++) {
        const b = seen.parts[names[j]];
        const covers = a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&
                       b.top < a.bottom - 0.5;
        assert.ok(!covers, `${name}: ${names[i]} and ${names[j]} overlap`);
      }
    }
    if (seen.parts.keybar) {
      assert.ok(seen.parts.keybar.left >= 0 && seen.parts.keybar.right <= seen.width + 0.5,
                `${name}: the key bar is wider than the screen`);
    }
    if (seen.scrollHeight > seen.height + 1) {
      const scrolls = await page.evaluate(() => {
        scrollTo(0, 100000);
        return scrollY > 0 || document.body.scrollTop > 0;
      });
      assert.ok(scrolls, `${name}: the page is taller than the window and does not scroll`);
    }
    assert.equal(seen.hint, hint, `${name}: the hint to turn the screen`);
  }
  await page.close();
});

// Headless Chromium has no soft keyboard: the visual viewport is made
// shorter as one would make it, and told so.
test("with the soft keyboard open the key bar rides just above it", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(site.address, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx && window.sqx.screenText().some((row) => row));
  const bar = (keyboard) => page.evaluate((height) => {
    Object.defineProperty(visualViewport, "height", { configurable: true, get: () => height });
    visualViewport.dispatchEvent(new Event("resize"));
    return document.getElementById("keybar").getBoundingClientRect().toJSON();
  }, 844 - keyboard);
  const before = await bar(0);
  const above = await bar(300);
  assert.ok(above.bottom <= 844 - 300 + 0.5 && above.bottom >= 844 - 300 - 16,
            `the bar's bottom at ${above.bottom} with the keyboard's top at 544`);
  assert.ok(above.left >= 0 && above.right <= 390.5);
  assert.deepEqual(await bar(0), before, "the bar did not come back");
  await page.close();
});

test("the text's size and high contrast, each remembered for the next visit", async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1920, height: 1080 });
  await page.goto(site.address, { waitUntil: "load" });
  await page.waitForFunction(() => window.sqx && window.sqx.screenText().some((row) => row));
  const seen = () => page.evaluate(() => ({
    font: parseFloat(getComputedStyle(document.querySelector(".xterm-rows")).fontSize),
    rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
    size: document.getElementById("text-size").getAttribute("aria-label"),
    contrast: document.getElementById("contrast").getAttribute("aria-pressed"),
    color: getComputedStyle(document.querySelector(".xterm-rows")).color,
  }));
  const before = await seen();
  assert.deepEqual([before.size, before.contrast, before.color], ["Text size: normal", "false", "rgb(229, 229, 229)"]);
  await page.click("#text-size");
  await page.click("#text-size");
  await page.click("#contrast");
  await new Promise((done) => setTimeout(done, 300));
  const after = await seen();
  assert.equal(after.size, "Text size: larger");
  assert.ok(after.rem >= 1.5 * before.rem - 0.5, `the page's text: ${before.rem}, then ${after.rem} px`);
  assert.ok(after.font > before.font, `the terminal's: ${before.font}, then ${after.font} px`);
  assert.deepEqual([after.contrast, after.color], ["true", "rgb(255, 255, 255)"]);
  await page.reload({ waitUntil: "load" });
  await page.waitForFunction(() => window.sqx && window.sqx.screenText().some((row) => row));
  await new Promise((done) => setTimeout(done, 300));
  assert.deepEqual(await seen(), after, "not remembered");
  // Back to normal, for the other tests of this browser.
  await page.click("#text-size");
  await page.click("#contrast");
  assert.equal((await seen()).size, "Text size: normal");
  await page.close();
});

test.after(async () => {
  await browser.close();
  await site.close();
});

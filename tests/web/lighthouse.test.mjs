// Lighthouse 12 on the site as the project's server serves it, on its
// mobile settings: every audit of accessibility, best practices and SEO
// passes. Performance is measured by the web bench (scripts/bench --only
// web), not here.
import { test } from "node:test";
import assert from "node:assert/strict";
import { failedAudits, lighthouse, served, skipUnlessReady } from "./chromium.mjs";

skipUnlessReady();
const site = await served();

test("Lighthouse's accessibility, best-practices and SEO audits pass", async () => {
  const categories = ["accessibility", "best-practices", "seo"];
  const lhr = await lighthouse(site.address, categories);
  assert.equal(lhr.runtimeError, undefined, JSON.stringify(lhr.runtimeError));
  for (const category of categories) {
    console.log(`${category}: ${Math.round(lhr.categories[category].score * 100)}`);
    assert.deepEqual(failedAudits(lhr, category), [], category);
  }
});

test.after(() => site.close());

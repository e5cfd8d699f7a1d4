// The mode switch in chromium against the real backend: the time from a
// click on "Lite" in Settings to the Lite page's first paint, against the
// same for "Pro" and the Pro pages, alternating in one run. Prints the two
// medians and their ratio (the goal is at most 1.2).
import type { Page } from "playwright-core";
import { test } from "vitest";
import { backend, browser, startSuite } from "../../web/browser/backend";
import { projectWithFilm } from "../../web/browser/films";
import { median } from "./page_measure";

startSuite("lite");

const shown = { Lite: "[data-lite-page]", Pro: '.page-layer[data-page="edit"]' } as const;

// Milliseconds from the click on the card to the frame after the page's
// first element is in the document.
async function switchTo(page: Page, mode: keyof typeof shown): Promise<number> {
  await page.locator('[data-block="top"]').getByRole("button", { name: "Settings", exact: true }).click();
  const card = page.getByRole("dialog", { name: "Settings" }).getByRole("group", { name: "Editor" }).getByRole("button", { name: new RegExp(`^${mode}`) });
  await card.waitFor();
  await page.evaluate((selector) => {
    const w = window as unknown as { __painted: Promise<number> };
    w.__painted = new Promise((done) => {
      let clicked = 0;
      document.addEventListener("click", () => (clicked = performance.now()), { capture: true, once: true });
      const watch = new MutationObserver(() => {
        if (!document.querySelector(selector)) return;
        watch.disconnect();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - clicked)));
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
  }, shown[mode]);
  await card.click();
  const ms = await page.evaluate(() => (window as unknown as { __painted: Promise<number> }).__painted);
  // The screen goes before the next switch.
  await page.locator("[data-mode-shift][aria-hidden]").waitFor({ state: "attached" });
  return ms;
}

test("switching to Lite paints its page about as soon as switching to Pro paints the Pro pages", async () => {
  const { id } = await projectWithFilm("Switching", { seconds: 4 });
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.locator(shown.Lite).waitFor();
  const lite: number[] = [];
  const pro: number[] = [];
  // The first round warms both pages' code up and is not counted.
  for (let round = 0; round < 16; round++) {
    const toPro = await switchTo(page, "Pro");
    const toLite = await switchTo(page, "Lite");
    if (round === 0) continue;
    pro.push(toPro);
    lite.push(toLite);
  }
  const [l, p] = [median(lite), median(pro)];
  console.log(`mode switch to first paint: Lite ${l.toFixed(1)} ms, Pro ${p.toFixed(1)} ms, ratio ${(l / p).toFixed(2)} (goal ≤ 1.2)`);
  await context.close();
});

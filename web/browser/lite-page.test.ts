// The Lite page in chromium against the real backend: the switch to Pro and
// back, another window following, and the top bar in every language.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { languages } from "../src/i18n/languages";
import { backend, browser, screens, startSuite } from "./backend";
import { projectWithFilm } from "./films";

startSuite("lite");

type Tulvo = { __tulvo: { players: { record?: { clock: { get(): number }; seek(f: number): void } } } };

// Counts each time the switch's screen comes up.
const countScreens = (page: Page) =>
  page.evaluate(() => {
    const shift = document.querySelector("[data-mode-shift]")!;
    const w = window as unknown as { __shifts: number };
    w.__shifts = 0;
    new MutationObserver(() => {
      if (!shift.hasAttribute("aria-hidden")) w.__shifts++;
    }).observe(shift, { attributes: true, attributeFilter: ["aria-hidden"] });
  });
const screensSeen = (page: Page) => page.evaluate(() => (window as unknown as { __shifts: number }).__shifts);

async function chooseMode(page: Page, mode: "Lite" | "Pro"): Promise<void> {
  await page.locator('[data-block="top"]').getByRole("button", { name: "Settings", exact: true }).click();
  const editor = page.getByRole("dialog", { name: "Settings" }).getByRole("group", { name: "Editor" });
  await editor.getByRole("button", { name: new RegExp(`^${mode}`) }).click();
}

const proShown = (page: Page) => page.locator('.page-layer[data-page="edit"]:not([hidden])').waitFor();
const liteShown = (page: Page) => page.locator("[data-lite-page]").waitFor();
const screenDown = (page: Page) => page.locator("[data-mode-shift][aria-hidden]").waitFor({ state: "attached" });

describe("the mode switch", () => {
  test("Lite to Pro and back keeps the project, its playhead and its selection, one screen each way; another window follows", async () => {
    const { id, clip } = await projectWithFilm<{ id: string; track: string }>("Switch", { seconds: 4 });
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${id}/`);
    await liteShown(page);
    const other = await context.newPage();
    await other.goto(`${backend.url}/p/${id}/`);
    await liteShown(other);
    await countScreens(page);
    await countScreens(other);

    await chooseMode(page, "Pro");
    await proShown(page);
    await screenDown(page);
    expect(await screensSeen(page)).toBe(1);
    expect(page.url()).toBe(`${backend.url}/p/${id}/`);
    // The other window of the project follows the mode event, behind its own screen.
    await proShown(other);
    await screenDown(other);
    expect(await screensSeen(other)).toBe(1);

    const v1 = (await clip()).id;
    await page.locator(`[data-clip="${v1}"]`).click();
    await page.locator(`[data-clip="${v1}"][class*="selected"]`).waitFor();
    await page.evaluate(() => (window as unknown as Tulvo).__tulvo.players.record!.seek(30));
    await expect.poll(() => page.evaluate(() => (window as unknown as Tulvo).__tulvo.players.record!.clock.get())).toBe(30);

    await chooseMode(page, "Lite");
    await liteShown(page);
    await screenDown(page);
    expect(await page.locator(".page-layer").count()).toBe(0);
    await chooseMode(page, "Pro");
    await proShown(page);
    await screenDown(page);
    expect(await screensSeen(page)).toBe(3);
    await page.locator(`[data-clip="${v1}"][class*="selected"]`).waitFor();
    await expect.poll(() => page.evaluate(() => (window as unknown as Tulvo).__tulvo.players.record?.clock.get())).toBe(30);
    expect(await page.locator('[data-block="top"]').textContent()).toContain("Switch");
    await context.close();
  });
});

describe("the Lite top bar in every language", () => {
  const widths = [1280, 1920];
  beforeAll(async () => {
    await backend.api("PATCH", "/api/app", { mode: "lite" });
  });
  test.each(languages.map((l) => l.code))("in %s nothing in it overflows or is cut off", async (code) => {
    const table: Record<string, string> = code === "en-US" ? {} : JSON.parse(readFileSync(join(import.meta.dirname, `../src/i18n/tables/${code}.json`), "utf8"));
    const made = await backend.api("POST", "/api/projects", { name: `Lite bar ${code}` });
    const q = `?project=${made.id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "title", at: 0, len: 60, text: "Hello" }] });
    const context = await browser.newContext({ viewport: { width: widths[0], height: 800 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.evaluate((language) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language })), code);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await liteShown(page);
    const exportWord = table["Export"] ?? "Export";
    const bar = page.locator('[data-block="top"]');
    await expect.poll(() => bar.getByRole("button", { name: exportWord, exact: true }).isEnabled()).toBe(true);
    for (const width of widths) {
      await page.setViewportSize({ width, height: 800 });
      await page.waitForTimeout(200);
      const faults = await bar.evaluate((header) => {
        const out: string[] = [];
        const barBox = header.getBoundingClientRect();
        for (const element of header.querySelectorAll<HTMLElement>("button, span, [role=status]")) {
          const box = element.getBoundingClientRect();
          if (box.width === 0) continue;
          const name = element.getAttribute("aria-label") ?? element.textContent ?? element.tagName;
          if (box.left < barBox.left - 0.5 || box.right > barBox.right + 0.5 || box.top < barBox.top - 0.5 || box.bottom > barBox.bottom + 0.5) out.push(`${name} leaves the bar`);
          // The project's name may end in an ellipsis; nothing else is cut.
          if (element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).textOverflow !== "ellipsis") out.push(`${name} is cut off`);
        }
        // Nor does one of the three parts spill into the next.
        for (const part of header.children) {
          const partBox = part.getBoundingClientRect();
          for (const child of part.children) {
            const box = child.getBoundingClientRect();
            if (box.width > 0 && (box.left < partBox.left - 0.5 || box.right > partBox.right + 0.5)) out.push(`${child.textContent || child.getAttribute("aria-label")} spills out of its part`);
          }
        }
        return out;
      });
      expect(faults, `${code} at ${width}`).toEqual([]);
      if (code === "hi" || code === "fil") await page.screenshot({ path: join(screens, `lite-bar-${code}-${width}.png`), clip: { x: 0, y: 0, width, height: 60 } });
    }
    await context.close();
  });
});

// The clips' tooltips in chromium: the one page tooltip follows the clip
// under the pointer or focus, sits above it, and goes on leave, blur and press.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, startSuite, until } from "./backend";
import { film, openEdit } from "./films";

startSuite();

async function twoClips(name = "Tips"): Promise<{ id: string; clips: string[] }> {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film("tips-red", { colour: "red" }), film("tips-blue", { colour: "blue" })] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).filter((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0).length === 2,
    "the imports",
  );
  const sources: Array<{ id: string }> = listed.sources ?? listed.project.sources;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you",
    ops: [
      { op: "overwrite", src: sources[0].id, in: 0, len: 50, at: 0, v: "V1" },
      { op: "overwrite", src: sources[1].id, in: 0, len: 50, at: 200, v: "V1" },
    ],
  });
  const timeline = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline as { clips: Array<{ id: string; at: number }> };
  return { id: made.id, clips: timeline.clips.sort((a, b) => a.at - b.at).map((c) => c.id) };
}

const tip = (page: Page) => page.locator(".tip");

// The tip shows the clip's own text, just above the clip and over its middle.
async function expectTipOn(page: Page, clip: string): Promise<void> {
  const at = page.locator(`[data-clip="${clip}"]`);
  const text = await at.getAttribute("data-tip");
  expect(text).toBeTruthy();
  await expect.poll(() => tip(page).textContent()).toBe(text);
  const box = (await at.boundingBox())!;
  await expect
    .poll(async () => {
      const t = (await tip(page).boundingBox())!;
      return t.y + t.height <= box.y && box.y - (t.y + t.height) < 16 && t.x < box.x + box.width / 2 && t.x + t.width > box.x + box.width / 2;
    })
    .toBe(true);
}

describe("the clips' tooltips", () => {
  test("hover and focus show each clip's tip beside it; leaving, blur and a press hide it", async () => {
    const made = await twoClips();
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    const boxes = await Promise.all(made.clips.map(async (c) => (await page.locator(`[data-clip="${c}"]`).boundingBox())!));
    const middle = (b: { x: number; y: number; width: number; height: number }) => [b.x + b.width / 2, b.y + b.height / 2] as const;

    for (const [i, clip] of made.clips.entries()) {
      await page.mouse.move(...middle(boxes[i]));
      await expectTipOn(page, clip);
    }
    // Off the clips, between them on the same row.
    await page.mouse.move(boxes[0].x + boxes[0].width + 20, boxes[0].y + boxes[0].height / 2);
    await expect.poll(() => tip(page).count()).toBe(0);

    await page.mouse.move(...middle(boxes[0]));
    await expectTipOn(page, made.clips[0]);
    await page.mouse.down();
    await page.mouse.up();
    await expect.poll(() => tip(page).count()).toBe(0);
    // Still over the pressed clip, it stays closed.
    await page.mouse.move(middle(boxes[0])[0] + 4, middle(boxes[0])[1]);
    await page.waitForTimeout(700);
    expect(await tip(page).count()).toBe(0);

    // Keyboard focus, one clip and then the other.
    await page.mouse.move(5, 5);
    await page.keyboard.press("Shift");
    for (const clip of made.clips) {
      await page.evaluate((id) => {
        const el = document.querySelector<HTMLElement>(`[data-clip="${id}"]`)!;
        el.tabIndex = -1;
        el.focus();
      }, clip);
      await expectTipOn(page, clip);
    }
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await expect.poll(() => tip(page).count()).toBe(0);
    await context.close();
  });

  test("a clip taken out from under its tip does not fade the tip out at the window's corner", async () => {
    const made = await twoClips("Tips gone");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    // Every frame, whether a tip shows near the top left corner.
    await page.evaluate(() => {
      (window as unknown as { __cornerTips: number }).__cornerTips = 0;
      const look = () => {
        for (const place of document.querySelectorAll<HTMLElement>(".tip-place")) {
          const box = place.getBoundingClientRect();
          if (getComputedStyle(place).visibility !== "hidden" && box.top < 40 && box.left < 40) (window as unknown as { __cornerTips: number }).__cornerTips++;
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    const clip = page.locator(`[data-clip="${made.clips[0]}"]`);
    const box = (await clip.boundingBox())!;
    const y = box.y + box.height / 2;
    // Selected by a press, then the pointer off it and back, so its tip opens again.
    await page.mouse.click(box.x + box.width / 2, y);
    await page.mouse.move(box.x + box.width + 40, y);
    await page.mouse.move(box.x + box.width / 2, y);
    await expectTipOn(page, made.clips[0]);
    await page.keyboard.press("Backspace");
    await clip.waitFor({ state: "detached" });
    await page.waitForTimeout(600);
    expect(await page.evaluate(() => (window as unknown as { __cornerTips: number }).__cornerTips)).toBe(0);
    await context.close();
  });

  test("a Ctrl-wheel zoom over a clip closes its tip for the zoom; the pointer moving on brings it back", async () => {
    const made = await twoClips("Tips zoom");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    const box = (await page.locator(`[data-clip="${made.clips[0]}"]`).boundingBox())!;
    await page.mouse.move(box.x + 10, box.y + box.height / 2);
    await expectTipOn(page, made.clips[0]);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -50);
    await expect.poll(() => tip(page).count()).toBe(0);
    // Zooming on, and resting after it, no tip comes back.
    for (let i = 0; i < 3; i++) {
      await page.mouse.wheel(0, -50);
      await page.waitForTimeout(100);
    }
    await page.keyboard.up("Control");
    await page.waitForTimeout(700);
    expect(await tip(page).count()).toBe(0);
    await page.mouse.move(box.x + 14, box.y + box.height / 2);
    await expectTipOn(page, made.clips[0]);
    await context.close();
  });
});

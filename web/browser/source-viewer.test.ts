// The source viewer in chromium against the real backend: a 25 fps film in a
// timeline at 24 reads its time codes at its own rate.
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { openEdit, projectWithFilm } from "./films";

startSuite();

describe("the source viewer in chromium", () => {
  test("reads a 25 fps film's time codes at 25 in a 24 fps timeline", async () => {
    const made = await projectWithFilm<{ track: string }>("Pier", { seconds: 4 });
    const q = `?project=${made.id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
    const set = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "timeline_set", fps: 24 }] });
    expect(set.status, JSON.stringify(set)).toBe("ok");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await page.getByRole("region", { name: "Media Pool" }).getByRole("button", { name: "Pier" }).first().dblclick();
    const viewer = page.locator('.page-layer[data-page="edit"] [role=region][aria-label="Source"]');
    await viewer.getByText("Source · Pier").waitFor();
    await page.evaluate(() => (window as unknown as { __tulvo: { players: { source: { seek(f: number): void } } } }).__tulvo.players.source.seek(63));
    // Frame 63 is 2 s and 13 frames at 25 (2 s and 15 at 24); the film's 100 frames are 4 s.
    await expect.poll(() => viewer.locator("[class*=tc]").textContent()).toBe("00:00:02:13");
    expect(await viewer.locator("[class*=len]").textContent()).toBe("00:00:04:00");
    await context.close();
  }, 60_000);
});

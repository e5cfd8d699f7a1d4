// The motion graphics sheet and a motion clip's sections in chromium against
// the real backend, which draws the frames with the real renderer: the
// starters' posters load, a starter becomes a clip at the playhead, a
// template goes on the destination track and leaves what is below whole, a
// parameter changes the viewer's picture, the Source sheet previews an
// edit and saves it as a revision, and "Draw now" draws every frame.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { openEdit, projectWithFilm, timelineViewer } from "./films";
import { expectPicture, recordStill, viewerIn } from "./picture";

// The renderer draws with the machine's chromium; nothing is fetched.
process.env.TULVO_MOTION_CHROME ??= process.env.CHROMIUM ?? "/usr/bin/chromium";
startSuite();

type RecordPlayer = { seek(f: number): void; clock: { get(): number } };

interface Clip {
  id: string;
  track: string;
  at: number;
  len: number;
  motion?: { name: string; params?: Record<string, unknown> };
}

const viewerShot = (page: Page) => page.locator(`${timelineViewer} canvas`).first().screenshot();

async function motionClips(q: string, tl: string): Promise<Clip[]> {
  return (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips.filter((c: Clip) => c.motion);
}

// A new project open on the Edit page, its timeline empty, with a lower
// third made from the sheet at the playhead and the playhead in its middle.
async function lowerThird(name: string) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  const tl: string = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await context.newPage();
  await openEdit(page, made.id, { clips: false });
  const empty = await viewerShot(page);

  await page.getByRole("button", { name: "Motion graphic at the playhead" }).click();
  const sheet = page.getByRole("dialog", { name: "Motion graphics" });
  await sheet.waitFor();
  const posters = sheet.locator("section", { has: page.getByRole("heading", { name: "Starters" }) }).locator("img");
  await expect.poll(() => posters.count()).toBe(readdirSync(join(import.meta.dirname, "../../internal/motion/files/starters")).length);
  for (const poster of await posters.all()) {
    await poster.scrollIntoViewIfNeeded();
    await expect.poll(() => poster.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), { timeout: 10_000 }).toBeGreaterThan(0);
  }
  await sheet.getByRole("button", { name: "Lower third" }).click();
  await sheet.waitFor({ state: "detached" });
  const [clip] = await expect.poll(() => motionClips(q, tl), { timeout: 90_000 }).toHaveLength(1).then(() => motionClips(q, tl));
  expect(clip.at).toBe(0);
  const middle = Math.floor(clip.len / 2);
  // The page hears of the new clip after the backend has it; a seek before then
  // is held to the empty timeline's first frame, where the lower third is not yet in.
  const seekTo = (f: number) =>
    page.evaluate((at) => {
      const p = (window as unknown as { __tulvo: { players: { record?: RecordPlayer } } }).__tulvo.players.record;
      p?.seek(at);
      return p?.clock.get();
    }, f);
  await expect.poll(() => seekTo(middle), { timeout: 30_000 }).toBe(middle);
  return { made, q, tl, page, clip, empty, close: () => context.close() };
}

describe("the motion sheet and a motion clip in chromium", () => {
  test("a starter from the sheet lands at the playhead and its parameter changes the viewer's picture", async () => {
    const { made, q, tl, page, empty, close } = await lowerThird("Motion sheet");
    // The lower third slides in over the empty picture.
    await expect.poll(async () => (await viewerShot(page)).equals(empty), { timeout: 90_000 }).toBe(false);
    await page.waitForTimeout(500);
    const drawn = await viewerShot(page);
    await expectPicture(viewerIn(page), { project: made.id, still: await recordStill(page) });

    const params = page.getByRole("region", { name: "Params" });
    const field = params.getByRole("textbox", { name: "Name", exact: true });
    await field.fill("Grace Hopper");
    await field.press("Enter");
    await expect.poll(async () => (await motionClips(q, tl))[0].motion?.params?.name, { timeout: 30_000 }).toBe("Grace Hopper");
    await expect.poll(async () => (await viewerShot(page)).equals(drawn), { timeout: 90_000 }).toBe(false);
    await close();
  }, 240_000);

  test("a template picked with V3 as the destination lands from V3 up and leaves V1's clip as it was", async () => {
    const { id, clip } = await projectWithFilm<Clip>("Template room", { seconds: 4 });
    const shot = await clip();
    const q = `?project=${id}`;
    const tl: string = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const added = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "track_add", kind: "video" }] });
    expect(added.timeline.tracks.map((t: { id: string }) => t.id)).toContain("V3");
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, id);
    // Left to itself the op would take V2, the lowest with room.
    const destination = page.locator('[data-track="V3"]').getByRole("button", { name: "V", exact: true });
    await destination.click();
    await expect.poll(() => destination.getAttribute("aria-pressed")).toBe("true");
    await page.getByRole("button", { name: "Motion graphic at the playhead" }).click();
    const sheet = page.getByRole("dialog", { name: "Motion graphics" });
    await sheet.getByRole("button", { name: /Documentary: chapter and interview/ }).click();
    await sheet.waitFor({ state: "detached" });
    // Its chapter card (0 to 75 at its 25 fps) and lower third (100 to 225)
    // on its first two picture tracks; its interview shot was not given, so
    // it stays out.
    const k = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.fps / 25;
    const placed = async () =>
      (await motionClips(q, tl)).map((c) => [c.track, c.at, c.len]).sort((a, b) => Number(a[1]) - Number(b[1]));
    await expect.poll(placed, { timeout: 90_000 }).toEqual([
      ["V3", 0, Math.round(75 * k)],
      ["V4", Math.round(100 * k), Math.round(125 * k)],
    ]);
    expect(await clip()).toEqual(shot);
    await context.close();
  }, 240_000);

  test("the Source sheet previews the edited page and saves it as the clip's new revision", async () => {
    const { q, tl, page, clip, close } = await lowerThird("Motion source");
    const name = clip.motion?.name ?? "";
    await page.getByRole("region", { name: "Motion" }).getByRole("button", { name: "Source" }).click();
    const sheet = page.getByRole("dialog", { name: `Source · ${name}` });
    await sheet.waitFor();
    const text = sheet.getByLabel("The text of index.html");
    await expect.poll(() => text.inputValue(), { timeout: 30_000 }).toContain("tulvo-params");
    const picture = sheet.getByRole("img");
    const loaded = async () => picture.evaluate((img: HTMLImageElement) => (img.complete && img.naturalWidth > 0 ? img.src : ""));
    const first = await expect.poll(loaded, { timeout: 90_000 }).not.toBe("").then(loaded);

    const typed = await text.inputValue();
    expect(typed).toContain("Ada Lindqvist");
    await text.fill(typed.replace("Ada Lindqvist", "Edited In The Sheet"));
    await expect.poll(loaded, { timeout: 90_000 }).not.toBe(first);
    expect(await sheet.getByText("That did not work").count()).toBe(0);

    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached", timeout: 60_000 });
    const [saved] = await motionClips(q, tl);
    expect(saved.motion?.name).not.toBe(name);
    const source = await backend.api("GET", `/api/motion/source${q}&name=${encodeURIComponent(saved.motion?.name ?? "")}&path=index.html`);
    expect(source.text).toContain("Edited In The Sheet");
    await close();
  }, 240_000);

  test("Draw now draws every frame of the clip", async (ctx) => {
    const { made, page, clip, close } = await lowerThird("Motion draw");
    // Its op comes with the motion ops; until this backend runs it there is nothing to press for.
    const ops: Array<{ name: string; runs: boolean }> = (await backend.api("GET", `/api/ops?project=${made.id}`)).ops;
    if (!ops.find((op) => op.name === "motion.render")?.runs) {
      await close();
      ctx.skip();
      return;
    }
    await page.getByRole("region", { name: "Motion" }).getByRole("button", { name: "Draw now" }).click();
    await page.getByText(`Drawn: ${clip.len} frames`).waitFor({ timeout: 120_000 });
    const cache = join(made.path, "cache", "motion");
    const drawn = readdirSync(cache)
      .filter((key) => key !== "work" && key !== "preview")
      .map((key) => readdirSync(join(cache, key)).filter((f) => f.endsWith(".png")).length);
    expect(Math.max(...drawn)).toBe(clip.len);
    await close();
  }, 240_000);
});

// Where the Lite page's one-click adds land, read back from the timeline the
// real backend holds: a motion starter stops where the next text starts, and
// a picture added to the end leaves the music under it whole.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { film, importFiles, openLite as openLitePage } from "./films";

// The renderer reads a new composition with the machine's chromium.
process.env.TULVO_MOTION_CHROME ??= process.env.CHROMIUM ?? "/usr/bin/chromium";
startSuite("lite");

interface Clip {
  id: string;
  track: string;
  src: string;
  at: number;
  in: number;
  len: number;
  title?: { text: string };
  motion?: { name: string };
}

// A project with a 6 s, 25 fps film with sound imported, and the ops laid
// on its timeline.
async function project(name: string, ops: (source: string) => unknown[]) {
  const id: string = (await backend.api("POST", "/api/projects", { name })).id;
  const q = `?project=${id}`;
  await importFiles(q, [film(name, { seconds: 6, tone: 330 })]);
  const source = (await backend.api("GET", `/api/project${q}`)).project.sources[0];
  const tl: string = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: ops(source.id) });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
  const clips = async (): Promise<Clip[]> => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips;
  return { id, source: source as { id: string; name: string }, clips };
}

async function openLite(id: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (e) => console.error(e));
  await openLitePage(page, id);
  return page;
}

const place = (c: Clip | undefined) => c && { track: c.track, at: c.at, in: c.in, len: c.len };

describe("the Lite page's adds", () => {
  test("a motion starter at the playhead fills the room before the title after it and leaves the title whole", async () => {
    const { id, clips } = await project("Starter room", (src) => [
      { op: "overwrite", src, in: 0, len: 100, at: 0, v: "V1", a: "-" },
      { op: "overwrite", src, in: 0, len: 100, at: 100, v: "V1", a: "-" },
      { op: "title", text: "Later", at: 90, len: 90, track: "V2" },
    ]);
    const page = await openLite(id);
    await page.getByRole("tab", { name: "Text" }).click();
    // The starter's tile, not the text look of the same name.
    await page.locator("button", { has: page.locator('img[src$="template=lower-third"]') }).click();
    await expect.poll(async () => place((await clips()).find((c) => c.motion)), { timeout: 90_000 }).toEqual({ track: "V2", at: 0, in: 0, len: 90 });
    expect(place((await clips()).find((c) => c.title))).toEqual({ track: "V2", at: 90, in: 0, len: 90 });
    await page.close();
  }, 120_000);

  test("a picture added to the end goes on past V1's end, the music under it whole and no gap in the cut", async () => {
    // The film on V1 for 60 frames, and its sound as music on A1 running on to 100.
    const { id, source, clips } = await project("End over music", (src) => [
      { op: "overwrite", src, in: 0, len: 60, at: 0, v: "V1", a: "-" },
      { op: "overwrite", src, in: 0, len: 100, at: 0, v: "-", a: "A1" },
    ]);
    const music = (await clips()).find((c) => c.track === "A1")!;
    const page = await openLite(id);
    await page.getByRole("tab", { name: "Media" }).click();
    await page.getByTitle(new RegExp(`^Add ${source.name} to the end`)).click();
    await expect.poll(async () => (await clips()).length, { timeout: 30_000 }).toBe(4);
    const after = await clips();
    expect(after.filter((c) => c.track === "A1")).toEqual([music]);
    const len = after.find((c) => c.track === "V1" && c.at === 60)?.len ?? 0;
    expect(len).toBeGreaterThan(100);
    expect(after.filter((c) => c.track === "V1").map(place).sort((a, b) => a!.at - b!.at)).toEqual([
      { track: "V1", at: 0, in: 0, len: 60 },
      { track: "V1", at: 60, in: 0, len },
    ]);
    // The new clip's own sound, beside the music.
    expect(place(after.find((c) => c.track !== "A1" && c.track !== "V1"))).toEqual({ track: "A2", at: 60, in: 0, len });
    await page.close();
  }, 120_000);
});

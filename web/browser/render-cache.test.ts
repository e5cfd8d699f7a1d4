// The timeline viewer plays a stretch the backend's render cache holds from
// the cached file: the file is swapped for one of another colour, so the
// viewer's pixels tell the cached picture from the clip's own drawn in the page.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite, until } from "./backend";
import { openEdit, projectWithFilm, viewerPixel, type Rgb } from "./films";
import { expectPicture, viewerIn } from "./picture";

startSuite();

type Segment = { from: number; to: number; state: string; url?: string };
type Hooks = { __tulvo: { players: { record?: { clock: { get(): number }; playing: boolean; seek(f: number): void; play(): void; stop(): void } } } };

const isRed = ([r, g, b]: Rgb) => r > 200 && g < 60 && b < 60;
const isBlue = ([r, g, b]: Rgb) => b > 200 && r < 60 && g < 60;

const record = (page: Page) => page.evaluate(() => {
  const p = (window as unknown as Hooks).__tulvo.players.record!;
  return { clock: p.clock.get(), playing: p.playing };
});

describe("cached render segments in the viewer", () => {
  test("a stretch the render cache holds is shown from its file, seeking and playing", async () => {
    const { id } = await projectWithFilm("Cached", { colour: "red", seconds: 3 });
    const q = `?project=${id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    const folder: string = (await backend.api("GET", `/api/project${q}`)).path;
    const asked = await backend.api("POST", `/api/timelines/${tl}/cache${q}`, { from: 0, to: 60 });
    expect(asked.segments.length, JSON.stringify(asked)).toBeGreaterThan(0);
    const answer = await until(() => backend.api("GET", `/api/timelines/${tl}/cache${q}`),
      (a: { segments: Segment[] }) => a.segments.every((s) => s.state === "ready" || s.state === "live"), "the cached render", 120_000);
    const seg = answer.segments.find((s: Segment) => s.state === "ready" && s.from <= 30 && 30 < s.to);
    expect(seg?.url, JSON.stringify(answer)).toBeTruthy();
    // The same length and rate, in blue: only the cached file shows blue.
    execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", `color=c=blue:size=320x180:rate=25:duration=${(seg.to - seg.from) / 25}`,
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", join(folder, seg.url)]);

    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    try {
      await openEdit(page, id);
      await page.evaluate(() => (window as unknown as Hooks).__tulvo.players.record!.seek(30));
      await expect.poll(() => viewerPixel(page), { timeout: 20_000 }).toSatisfy(isBlue);
      await expectPicture(viewerIn(page));

      await page.evaluate((from) => {
        const p = (window as unknown as Hooks).__tulvo.players.record!;
        p.seek(from);
        p.play();
      }, seg.from);
      await expect.poll(async () => (await record(page)).clock, { timeout: 10_000 }).toBeGreaterThan(seg.from + 5);
      expect(isBlue(await viewerPixel(page)), "blue while playing").toBe(true);
      expect(isRed(await viewerPixel(page))).toBe(false);
    } finally {
      await page.close();
    }
  });
});

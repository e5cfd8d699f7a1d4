// The viewers' players in chromium against the real backend: two imported
// films cut on a timeline, the timeline viewer drawing the clip under the
// playhead, the transport keys, a lost WebGL context drawn again, and a
// title drawn from the backend's picture of it.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";
import { timelineViewer, viewerPixel, type Rgb } from "./films";
import { expectPicture, recordStill } from "./picture";

startSuite();

// Three seconds at 25 fps: solid red, and a grey whose level counts the frames (4 a frame).
function films(): { red: string; counter: string } {
  const make = (name: string, source: string) => {
    const path = join(backend.data, name);
    execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", source, "-t", "3",
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path]);
    return path;
  };
  return {
    red: make("red.mp4", "color=c=red:s=320x180:r=25"),
    counter: make("counter.mp4", "nullsrc=s=320x180:r=25,format=gray,geq=lum='N*4'"),
  };
}

async function importAll(project: string, paths: string[]): Promise<string[]> {
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports?project=${project}`, { paths });
  const ids = queued.map((q) => q.id);
  await expect
    .poll(async () => {
      const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports?project=${project}`);
      return ids.map((id) => list.find((i) => i.id === id)?.status);
    }, { timeout: 60_000, interval: 250 })
    .toEqual(ids.map(() => "done"));
  return ids;
}

const viewer = timelineViewer;

const isRed = ([r, g, b]: Rgb) => r > 200 && g < 60 && b < 60;
// Grey from the counter, not the black of an empty or lost canvas.
const isGrey = ([r, g, b]: Rgb) => r > 15 && Math.abs(r - g) < 16 && Math.abs(g - b) < 16;

type Shown = { clock: number; playing: boolean; speed: number; frames: number; fps: number };
type Hooks = {
  __tulvo: {
    players: {
      record?: { clock: { get(): number }; playing: boolean; speed: number; frames: number; fps(): number; seek(f: number): void };
    };
  };
};

// What the page's record player says of itself.
const record = (page: Page): Promise<Shown | undefined> =>
  page.evaluate(() => {
    const p = (window as unknown as Hooks).__tulvo.players.record;
    return p && { clock: p.clock.get(), playing: p.playing, speed: p.speed, frames: p.frames, fps: p.fps() };
  });
const seek = (page: Page, frame: number) =>
  page.evaluate((f) => (window as unknown as Hooks).__tulvo.players.record!.seek(f), frame);
const clock = async (page: Page) => (await record(page))!.clock;

describe("the players in chromium", () => {
  test("the timeline viewer plays, shuttles and stops on the clips under its playhead, and draws again after a lost context", async () => {
    const { red, counter } = films();
    const made = await backend.api("POST", "/api/projects", { name: "Player" });
    const listed = await backend.api("GET", `/api/timelines?project=${made.id}`);
    const tl = listed.timelines[0].id;
    const [redId, counterId] = await importAll(made.id, [red, counter]);
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, {
      ops: [
        { op: "overwrite", src: redId, in: 0, len: 50, at: 0, v: "V1", a: "-" },
        { op: "overwrite", src: counterId, in: 0, len: 50, at: 50, v: "V1", a: "-" },
      ],
    });
    expect(applied.status, JSON.stringify(applied)).toBe("ok");

    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.locator(`${viewer} canvas`).waitFor();
    await expect.poll(() => record(page).then((p) => p?.frames ?? 0), { timeout: 20_000 }).toBe(100);
    expect(await page.locator(`${viewer} [role=status]`).count(), "chromium gave no WebGL2 context").toBe(0);

    await expect.poll(() => viewerPixel(page).then(isRed), { timeout: 15_000 }).toBe(true);
    // Timeline frames 60 and 90 show counter frames about 30 apart: some 120 levels.
    const level = async (frame: number) => {
      await seek(page, frame);
      await expect.poll(() => viewerPixel(page).then(isGrey), { timeout: 10_000 }).toBe(true);
      await page.waitForTimeout(300);
      return (await viewerPixel(page))[1];
    };
    const early = await level(60);
    const late = await level(90);
    expect(late - early).toBeGreaterThan(100);
    expect(late - early).toBeLessThan(160);
    await expectPicture(page.locator(viewer), { project: made.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "player-record.png") });

    // A grab is the picture alone, without the letterbox round it.
    const grabbed = await page.evaluate(async (selector) => {
      const p = (window as unknown as { __tulvo: { players: { record: { grab(): string; rect: { w: number; h: number } } } } }).__tulvo.players.record;
      const img = new Image();
      img.src = p.grab();
      await img.decode();
      const cv = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
      return { jpeg: img.src.startsWith("data:image/jpeg"), size: [img.naturalWidth, img.naturalHeight], rect: [p.rect.w, p.rect.h], canvas: [cv.width, cv.height] };
    }, viewer);
    expect(grabbed.jpeg).toBe(true);
    expect(grabbed.size).toEqual(grabbed.rect);
    expect(grabbed.size[0] * grabbed.size[1]).toBeLessThan(grabbed.canvas[0] * grabbed.canvas[1]);

    // Space plays from frame 0 at about the timeline's rate, and the picture turns at the cut.
    await seek(page, 0);
    await expect.poll(() => viewerPixel(page).then(isRed), { timeout: 10_000 }).toBe(true);
    await page.locator(`${viewer} canvas`).click();
    await page.keyboard.press("Space");
    const t0 = Date.now();
    const c0 = await clock(page);
    await page.waitForTimeout(1000);
    const c1 = await clock(page);
    const rate = ((c1 - c0) * 1000) / (Date.now() - t0);
    const fps = (await record(page))!.fps;
    expect(rate).toBeGreaterThan(fps * 0.8);
    expect(rate).toBeLessThan(fps * 1.2);
    await expect.poll(() => viewerPixel(page).then(isGrey), { timeout: 5_000 }).toBe(true);
    expect(await record(page)).toMatchObject({ playing: true });
    expect(await clock(page)).toBeGreaterThanOrEqual(50);

    // K stops on a whole frame; L three times plays at 4×.
    await page.keyboard.press("k");
    const stopped = (await record(page))!;
    expect(stopped.playing).toBe(false);
    expect(Number.isInteger(stopped.clock)).toBe(true);
    await seek(page, 0);
    for (let i = 0; i < 3; i++) await page.keyboard.press("l");
    expect(await record(page)).toMatchObject({ playing: true, speed: 4 });
    await page.keyboard.press("k");

    // A lost context says so; once restored a new compositor draws the frame again.
    await seek(page, 10);
    await expect.poll(() => viewerPixel(page).then(isRed), { timeout: 10_000 }).toBe(true);
    await page.evaluate((selector) => {
      const cv = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
      const lose = cv.getContext("webgl2")!.getExtension("WEBGL_lose_context")!;
      (window as unknown as { lose: WEBGL_lose_context }).lose = lose;
      lose.loseContext();
    }, viewer);
    await page.getByText("The picture stopped drawing; it comes back when the window can draw again").waitFor();
    await page.evaluate(() => (window as unknown as { lose: WEBGL_lose_context }).lose.restoreContext());
    await page.locator(`${viewer} [role=status]`).waitFor({ state: "detached" });
    await seek(page, 90);
    await expect.poll(async () => Math.abs((await viewerPixel(page))[1] - late) < 20, { timeout: 10_000 }).toBe(true);
    await context.close();
  });

  test("a title over a film shows in the viewer, one picture serving its still frames", async () => {
    const { red } = films();
    const made = await backend.api("POST", "/api/projects", { name: "Titled" });
    const tl = (await backend.api("GET", `/api/timelines?project=${made.id}`)).timelines[0].id;
    const [redId] = await importAll(made.id, [red]);
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, {
      ops: [
        { op: "overwrite", src: redId, in: 0, len: 60, at: 0, v: "V1", a: "-" },
        { op: "title", at: 0, len: 60, text: "HELLO THERE", size: 0.2, y: 0.5, color: "#ffffff" },
      ],
    });
    expect(applied.status, JSON.stringify(applied)).toBe("ok");

    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error(e));
    // Pictures served; a refused ask that the page repeats is no second picture.
    const asked: string[] = [];
    page.on("response", (r) => {
      if (new URL(r.url()).pathname.endsWith("/api/title") && r.ok()) asked.push(r.url());
    });
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await expect.poll(() => record(page).then((p) => p?.frames ?? 0), { timeout: 20_000 }).toBe(60);
    // White letters over the red: the red alone has none.
    const whites = () =>
      page.evaluate((selector) => {
        const cv = document.querySelector<HTMLCanvasElement>(`${selector} canvas`)!;
        const g = Object.assign(document.createElement("canvas"), { width: cv.width, height: cv.height }).getContext("2d")!;
        g.drawImage(cv, 0, 0);
        const { data } = g.getImageData(0, 0, cv.width, cv.height);
        let n = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] > 220 && data[i + 1] > 220 && data[i + 2] > 220) n++;
        return n;
      }, viewer);
    // The first answer tells over which frames it holds; a seek before it lands asks again.
    await expect.poll(whites, { timeout: 15_000 }).toBeGreaterThan(200);
    for (const frame of [30, 5, 50]) {
      await seek(page, frame);
      await expect.poll(whites, { timeout: 15_000 }).toBeGreaterThan(200);
    }
    expect(asked).toHaveLength(1);
    // Drawn at most 1280 pixels on its long side.
    const { w, h } = (await backend.api("GET", `/api/timelines/${tl}?project=${made.id}`)).timeline;
    const c = Math.min(1, 1280 / Math.max(w, h));
    const query = new URL(asked[0]).searchParams;
    expect([query.get("n"), query.get("w"), query.get("h")]).toEqual(["60", `${Math.round(w * c)}`, `${Math.round(h * c)}`]);
    await expectPicture(page.locator(viewer), { aspect: w / h, project: made.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "player-title.png") });
    await context.close();
  });

  test("in every language the viewers' texts fit where they stand", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Viewers everywhere" });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.goto(`${backend.url}/p/${made.id}/`);
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    for (const code of ["en-GB", "hi", "pt-BR", "id", "fil", "ja", "ko", "vi"]) {
      await page.evaluate((c) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: c })), code);
      await page.reload();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      await page.locator("[class*=_viewer_] canvas").first().waitFor();
      const spill = await page
        .locator(["_empty_", "_dur_", "_tc_", "_len_"].map((c) => `[class*=_viewer_] [class*=${c}]`).join(", "))
        .evaluateAll((cells) => cells.filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
      expect(spill, code).toEqual([]);
      if (code === "hi") await page.screenshot({ path: join(screens, "player-viewers-hi.png") });
    }
    await page.evaluate(() => localStorage.removeItem("tulvo-editor:language"));
    await context.close();
  });
});

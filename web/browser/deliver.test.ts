// Sound and the Deliver page in chromium against the real backend: a film
// with a 1 kHz tone cut on a timeline moves the level meter while it plays,
// renders with the quick preset to a file ffprobe reads, and an empty
// timeline's render is refused in the backend's words.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

startSuite("pro", { autoplay: true });

// Three seconds at 25 fps of H.264 with a 1 kHz tone at −6 dBFS.
function toneFilm(): string {
  const path = join(backend.data, "tone.mp4");
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin",
    "-f", "lavfi", "-i", "color=c=teal:s=320x180:r=25", "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t):s=48000",
    "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path]);
  return path;
}

async function importOne(project: string, path: string): Promise<string> {
  const [queued]: Array<{ id: string }> = await backend.api("POST", `/api/imports?project=${project}`, { paths: [path] });
  await expect
    .poll(async () => {
      const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports?project=${project}`);
      return list.find((i) => i.id === queued.id)?.status;
    }, { timeout: 60_000, interval: 250 })
    .toBe("done");
  const info = await backend.api("GET", `/api/project?project=${project}`);
  return info.project.sources.at(-1).id;
}

// The louder of the two meter bars, in dBFS, from its drawn height.
const meterLevel = (page: Page): Promise<number> =>
  page.evaluate(() => {
    const bars = [...document.querySelectorAll<HTMLElement>("[data-meter] > div > div")];
    return Math.max(...bars.map((b) => parseFloat(b.style.height) || 0)) * 0.6 - 60;
  });

function probe(path: string): { width: number; height: number; duration: number } {
  const out = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height:format=duration", "-of", "json", path]);
  const info = JSON.parse(out.toString());
  return { width: info.streams[0].width, height: info.streams[0].height, duration: Number(info.format.duration) };
}

async function openPage(project: string, theme: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1700, height: 950 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error(e));
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.evaluate((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
  await page.goto(`${backend.url}/p/${project}/`);
  return page;
}

describe("sound and delivery in chromium", () => {
  test("the tone moves the meter; the quick render follows its events to Done and its file holds the cut", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Deliver" });
    const listed = await backend.api("GET", `/api/timelines?project=${made.id}`);
    const tl = listed.timelines[0].id;
    const src = await importOne(made.id, toneFilm());
    const { timeline } = await backend.api("GET", `/api/timelines/${tl}?project=${made.id}`);
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply?project=${made.id}`, {
      ops: [{ op: "overwrite", src, in: 0, len: Math.round(3 * timeline.fps), at: 0, v: "V1", a: "A1" }],
    });
    expect(applied.status, JSON.stringify(applied)).toBe("ok");

    const page = await openPage(made.id, "dark");
    await page.getByRole("navigation", { name: "Pages" }).getByRole("button", { name: "Edit" }).click();
    await page.locator("[data-meter]").waitFor();
    // The sound decodes in the background; a play after that sounds.
    await page.waitForTimeout(1500);
    const viewer = page.getByRole("region", { name: "Timeline Viewer" });
    let loudest = -90;
    for (let attempt = 0; attempt < 3 && loudest <= -20; attempt++) {
      await viewer.getByRole("button", { name: "Play", exact: true }).click();
      for (let i = 0; i < 20; i++) {
        loudest = Math.max(loudest, await meterLevel(page));
        await page.waitForTimeout(100);
      }
      await viewer.getByRole("button", { name: "Pause", exact: true }).click().catch(() => undefined);
      await page.evaluate(() => (window as unknown as { __tulvo: { players: { record?: { seek(f: number): void } } } }).__tulvo.players.record?.seek(0));
    }
    expect(loudest).toBeGreaterThan(-20);
    expect(await meterLevel(page)).toBe(-60);

    await page.getByRole("navigation", { name: "Pages" }).getByRole("button", { name: "Deliver" }).click();
    const panel = page.getByRole("region", { name: "Render" }).last();
    await panel.getByRole("button", { name: /quick look/ }).click();
    await panel.getByRole("button", { name: "Render", exact: true }).click();
    const card = page.getByRole("article").first();
    await expect.poll(() => card.getAttribute("data-status"), { timeout: 60_000, interval: 250 }).toBe("done");
    await expect.poll(() => card.textContent()).toContain("Done");
    expect(await card.getByRole("button", { name: "Show in folder" }).count()).toBe(1);
    expect(await card.getByRole("link", { name: "Open" }).getAttribute("href")).toMatch(/^api\/jobs\/[^/]+\/file$/);

    const { jobs } = await backend.api("GET", `/api/jobs?project=${made.id}`);
    const file = probe(jobs[0].path);
    const even = (v: number) => Math.max(2, 2 * Math.round(v / 2));
    expect([file.width, file.height]).toEqual([even(timeline.w * 0.5), even(timeline.h * 0.5)]);
    expect(file.duration).toBeGreaterThan(2.9);
    expect(file.duration).toBeLessThan(3.1);
    await page.screenshot({ path: join(screens, "deliver-dark.png") });

    // Tab walks the Render panel's controls, each with its name.
    await panel.getByRole("button", { name: /quick look/ }).focus();
    const names: string[] = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      names.push(await page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        return el?.getAttribute("aria-label") || el?.textContent?.trim() || "";
      }));
    }
    // "In to out" waits for marks, so Tab passes it by.
    expect(names).toEqual(["Custom", "Whole timeline", "Choose…", "Render"]);

    const light = await openPage(made.id, "light");
    await light.getByRole("navigation", { name: "Pages" }).getByRole("button", { name: "Deliver" }).click();
    await light.getByRole("article").first().waitFor();
    await light.screenshot({ path: join(screens, "deliver-light.png") });
    await light.context().close();

    // An empty timeline: the backend's refusal is told under the page's sentence.
    const empty = await backend.api("POST", `/api/timelines?project=${made.id}`, { name: "Empty" });
    await page.evaluate((id) => (window as unknown as { __tulvo: { openTimeline(id: string): Promise<void> } }).__tulvo.openTimeline(id), empty.id);
    await expect.poll(() => panel.textContent()).toContain("00:00:00:00");
    await panel.getByRole("button", { name: "Render", exact: true }).click();
    const notice = page.locator(".notice").filter({ hasText: "The render could not start" });
    await notice.waitFor({ timeout: 10_000 });
    expect(await notice.textContent()).toMatch(/nothing to render/i);
    await page.context().close();
  });
});

// The Scopes panel in chromium against the real backend: a red film and a
// blue one cut on a timeline, the panel asking the backend for the scopes of
// the frame under the record playhead and showing its answer, and a fault
// line when a request fails.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";
import { expectImage } from "./picture";

startSuite();

function film(name: string, colour: string): string {
  const path = join(backend.data, `${name}.mp4`);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", `color=c=${colour}:size=320x180:rate=25:duration=3`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path]);
  return path;
}

// Red at 0..50, blue at 100..150.
async function madeProject(name: string) {
  const made = await backend.api("POST", `/api/projects`, { name });
  const q = `?project=${made.id}`;
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q}`, { paths: [film(`${name}-red`, "red"), film(`${name}-blue`, "blue")] });
  await expect
    .poll(async () => {
      const list: Array<{ id: string; status: string }> = await backend.api("GET", `/api/imports${q}`);
      return queued.map((i) => list.find((l) => l.id === i.id)?.status);
    }, { timeout: 60_000, interval: 250 })
    .toEqual(["done", "done"]);
  const project = await backend.api("GET", `/api/project${q}`);
  const sources: Array<{ id: string; name: string }> = project.sources ?? project.project.sources;
  const red = sources.find((s) => s.name.includes("red"))!;
  const blue = sources.find((s) => s.name.includes("blue"))!;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you",
    ops: [
      { op: "overwrite", src: red.id, in: 0, len: 50, at: 0, v: "V1", a: "A1" },
      { op: "overwrite", src: blue.id, in: 0, len: 50, at: 100, v: "V1", a: "A1" },
    ],
  });
  return { id: made.id as string, tl, q };
}

async function openScopes(page: Page, id: string): Promise<void> {
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().waitFor();
  await page.getByRole("button", { name: "Panels" }).click();
  await page.getByRole("menuitemcheckbox", { name: "Scopes" }).click();
  await scopes(page).waitFor();
}

// The panel's own region, inside the dock group that carries its name too.
const scopes = (page: Page) => page.getByRole("region", { name: "Scopes" }).last();

const seek = (page: Page, frame: number) =>
  page.evaluate((f) => (window as unknown as { __tulvo: { players: { record: { seek(f: number): void } } } }).__tulvo.players.record.seek(f), frame);

const cells = (page: Page, row: string) =>
  scopes(page).getByRole("row", { name: new RegExp(`^${row}`) }).getByRole("cell").allTextContents();

// The cells of the row as numbers ("12.5%" as 0.125).
const numbers = async (page: Page, row: string) =>
  (await cells(page, row)).map((t) => (t.endsWith("%") ? Number(t.slice(0, -1)) / 100 : Number(t)));

// Each value within by of the wanted one: the films are 8-bit 4:2:0.
function near(got: number[], want: number[], by = 0.01): boolean {
  return got.length === want.length && got.every((v, i) => Math.abs(v - want[i]) <= by);
}

describe("the Scopes panel in chromium", () => {
  test.each(["dark", "light"])("asks for the scopes of the record frame and shows them, following the playhead (%s theme)", async (theme) => {
    const p = await madeProject(`Scopes ${theme}`);
    // Tall enough for the panel's one column of pictures and its table to show whole.
    const context = await browser.newContext({ viewport: { width: 1920, height: 2000 } });
    await context.addInitScript((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
    const page = await context.newPage();
    await openScopes(page, p.id);
    const region = scopes(page);
    const answered = page.waitForResponse((r) => r.url().includes(`/api/timelines/${p.tl}/scopes?at=120&pictures=1`));
    await seek(page, 120);
    expect((await answered).status()).toBe(200);
    // Low, mean, high, crushed, clipped: the blue film is all blue.
    await expect.poll(async () => near(await numbers(page, "Blue"), [1, 1, 1, 0, 1]), { timeout: 10_000 }).toBe(true);
    expect(near(await numbers(page, "Red"), [0, 0, 0, 1, 0])).toBe(true);
    await expect.poll(() => region.getByRole("img").evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).naturalWidth > 0 && i.getAttribute("alt")))).toEqual([
      "waveform", "parade", "vectorscope", "histogram",
    ]);
    // Pure blue is (1 − 0.0722) ÷ 1.8556 Cb and −0.0722 ÷ 1.5748 Cr; the
    // film's colour matrix moves it a little. One colour peaks at its cast.
    const cast = (await region.getByText(/^Cast /).textContent()) ?? "";
    const [cb, cr, peak] = (cast.match(/-?\d+\.\d+/g) ?? []).map(Number);
    expect(near([cb, cr], [0.5, -0.046], 0.04), cast).toBe(true);
    expect(near([peak], [Math.hypot(cb, cr)], 0.002), cast).toBe(true);
    for (const picture of await region.getByRole("img").all()) await expectImage(picture);
    await region.screenshot({ path: join(screens, `scopes-${theme}.png`) });

    const again = page.waitForResponse((r) => r.url().includes(`/api/timelines/${p.tl}/scopes?at=20&pictures=1`));
    await seek(page, 20);
    expect((await again).status()).toBe(200);
    await expect.poll(async () => near(await numbers(page, "Red"), [1, 1, 1, 0, 1]), { timeout: 10_000 }).toBe(true);
    expect(near(await numbers(page, "Blue"), [0, 0, 0, 1, 0])).toBe(true);
    await context.close();
  });

  test("the backend's failure empties the panel without a word, and the next answer fills it", async () => {
    const p = await madeProject("Scopes fault");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    // The panel's requests go to a timeline the project does not hold.
    const lost = "**/timelines/*/scopes?*";
    await page.route(lost, (route) => route.continue({ url: route.request().url().replace(`/timelines/${p.tl}/`, "/timelines/gone/") }));
    const failed = page.waitForResponse((r) => r.url().includes("/scopes?") && r.status() === 404);
    await openScopes(page, p.id);
    const region = scopes(page);
    await failed;
    await expect.poll(() => region.getByRole("table").count()).toBe(0);
    expect(await region.getByRole("alert").count()).toBe(0);
    expect(await page.locator(".notice").count()).toBe(0);
    await region.screenshot({ path: join(screens, "scopes-fault.png") });
    await page.unroute(lost);
    await seek(page, 31);
    await region.getByRole("table").waitFor();
    expect(await region.getByRole("alert").count()).toBe(0);
    await context.close();
  });
});

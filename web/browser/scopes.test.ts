// The Scopes panel in chromium against the real backend: a red film and a
// blue one cut on a timeline, the panel asking for the scopes of the frame
// under the record playhead and showing the answer, and a fault line when a
// request fails. This backend has no timeline scopes route yet, so the
// answers shown come from the page's route, made from the frame asked for.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";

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

// A PNG data address of one lavfi picture.
function png(source: string): string {
  const out = execFileSync("ffmpeg", ["-v", "error", "-nostdin", "-f", "lavfi", "-i", source, "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"]);
  return `data:image/png;base64,${out.toString("base64")}`;
}

const levels = (mean: number) => ({ lo: mean * 0.9, hi: Math.min(1, mean * 1.1), mean, min: 0, max: 1, crushed: mean < 0.1 ? 0.9876 : 0, clipped: mean > 0.9 ? 0.0123 : 0 });

// An answer in the backend's form for a frame of this timeline: blue from 100, red before.
function answerFor(at: number, pictures: Record<string, string>) {
  const blue = at >= 100;
  return {
    at, luma: levels(blue ? 0.072 : 0.213), r: levels(blue ? 0 : 0.996), g: levels(0.004), b: levels(blue ? 0.996 : 0),
    cast: blue ? [0.5, -0.046] : [-0.115, 0.5], saturation: blue ? 0.537 : 0.635, hdr: false, pictures,
  };
}

async function answerScopes(page: Page): Promise<void> {
  const pictures = {
    waveform: png("testsrc2=s=512x256"), parade: png("rgbtestsrc=s=512x256"), vectorscope: png("rgbtestsrc=s=256x256"), histogram: png("testsrc2=s=512x256"),
  };
  await page.route("**/timelines/*/scopes?*", (route) => {
    const at = Number(new URL(route.request().url()).searchParams.get("at"));
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answerFor(at, pictures)) });
  });
}

const seek = (page: Page, frame: number) =>
  page.evaluate((f) => (window as unknown as { __tulvo: { players: { record: { seek(f: number): void } } } }).__tulvo.players.record.seek(f), frame);

const cells = (page: Page, row: string) =>
  scopes(page).getByRole("row", { name: new RegExp(`^${row}`) }).getByRole("cell").allTextContents();

describe("the Scopes panel in chromium", () => {
  test.each(["dark", "light"])("asks for the scopes of the record frame and shows them, following the playhead (%s theme)", async (theme) => {
    const p = await madeProject(`Scopes ${theme}`);
    // Tall enough for the panel's one column of pictures and its table to show whole.
    const context = await browser.newContext({ viewport: { width: 1920, height: 2000 } });
    await context.addInitScript((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
    const page = await context.newPage();
    await answerScopes(page);
    await openScopes(page, p.id);
    const region = scopes(page);
    const asked = page.waitForRequest((r) => r.url().includes(`/api/timelines/${p.tl}/scopes?at=120&pictures=1`));
    await seek(page, 120);
    await asked;
    await expect.poll(() => cells(page, "Blue")).toEqual(["0.896", "0.996", "1.000", "0.0%", "1.2%"]);
    expect(await cells(page, "Red")).toEqual(["0.000", "0.000", "0.000", "98.8%", "0.0%"]);
    await expect.poll(() => region.getByRole("img").evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).naturalWidth > 0 && i.getAttribute("alt")))).toEqual([
      "waveform", "parade", "vectorscope", "histogram",
    ]);
    expect(await region.getByText(/^Cast /).textContent()).toBe("Cast 0.500 Cb, -0.046 Cr · saturation peak 0.537");
    await region.screenshot({ path: join(screens, `scopes-${theme}.png`) });

    await seek(page, 20);
    await expect.poll(async () => (await cells(page, "Red"))[1]).toBe("0.996");
    await context.close();
  });

  test("the backend's failure shows as a fault line, and the next answer takes its place", async () => {
    const p = await madeProject("Scopes fault");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openScopes(page, p.id);
    const region = scopes(page);
    await expect.poll(() => region.getByRole("alert").textContent()).toBe("Couldn’t read the scopes. The editor couldn’t find that.");
    expect(await region.getByRole("table").count()).toBe(0);
    await region.screenshot({ path: join(screens, "scopes-fault.png") });
    await answerScopes(page);
    await seek(page, 31);
    await region.getByRole("table").waitFor();
    expect(await region.getByRole("alert").count()).toBe(0);
    await context.close();
  });
});

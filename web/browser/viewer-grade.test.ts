// A graded clip in the timeline viewer, in chromium against the real backend:
// the grade changes the picture, a LUT the project lacks is told once by
// name, and once the LUT is there the next change of the grade draws it.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, startSuite } from "./backend";
import { openEdit, viewerPixel, type Rgb } from "./films";

startSuite();


// A project with a red film cut at 0..50 on V1.
async function redProject(name: string) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  const film = join(backend.data, `${name}.mp4`);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "color=c=red:s=320x180:r=25:d=3",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", film]);
  const [queued] = await backend.api("POST", `/api/imports${q}`, { paths: [film] });
  await expect
    .poll(async () => (await backend.api("GET", `/api/imports${q}`)).find((i: { id: string }) => i.id === queued.id)?.status, { timeout: 60_000 })
    .toBe("done");
  const project = await backend.api("GET", `/api/project${q}`);
  const src = (project.sources ?? project.project.sources)[0].id;
  const folder: string = project.path ?? project.project?.path;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const apply = (ops: unknown[]) => backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
  await apply([{ op: "overwrite", src, in: 0, len: 50, at: 0, v: "V1", a: "A1" }]);
  const clip = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips.find((c: { track: string }) => c.track === "V1").id;
  return { made, q, folder, apply, clip };
}

const isRed = ([r, g, b]: Rgb) => r > 230 && g < 40 && b < 40;

describe("a graded clip in the timeline viewer", () => {
  test("draws its grade; a missing LUT is told once by name, and drawn after the next grade change once it is there", async () => {
    const { made, folder, apply, clip } = await redProject("Graded");
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 }).toSatisfy(isRed);

    await apply([{ op: "set", clip, grade: { exposure: -1 } }]);
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 }).toSatisfy(([r, g]: Rgb) => Math.abs(r - 127) < 12 && g < 30);

    const told = page.getByText("The preview can’t use the LUT green.cube");
    await apply([{ op: "set", clip, grade: { exposure: -1, lut: "green.cube" } }]);
    await told.waitFor();
    expect(await page.getByText("The LUT green.cube is not there.").count()).toBe(1);
    await page.waitForTimeout(500);
    expect(await told.count()).toBe(1);
    const [r] = await viewerPixel(page);
    expect(Math.abs(r - 127)).toBeLessThan(12);

    // Every lattice point green: the whole picture turns green once the LUT is used.
    mkdirSync(join(folder, "LUTs"), { recursive: true });
    writeFileSync(join(folder, "LUTs", "green.cube"), `LUT_3D_SIZE 2\n${"0 1 0\n".repeat(8)}`);
    await apply([{ op: "set", clip, grade: { exposure: -0.5, lut: "green.cube" } }]);
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 }).toSatisfy(([r, g, b]: Rgb) => r < 30 && g > 230 && b < 30);
    expect(await told.count()).toBeLessThanOrEqual(1);
    await context.close();
  });

  test("a project working in ACEScct turns each picture into it and the frame into the Rec.709 view", async () => {
    const { made, q } = await redProject("Working in ACEScct");
    await backend.api("PATCH", `/api/project${q}`, { working: "acescct" });
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const asked: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/api/colour?")) asked.push(new URL(r.url()).search.slice(1));
    });
    await openEdit(page, made.id);
    await expect.poll(() => [...new Set(asked)].sort()).toEqual(["input=rec709", "view=rec709"]);
    // The round trip through the working space keeps the red a red.
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 }).toSatisfy(([r, g, b]: Rgb) => r > 150 && g < 60 && b < 60);
    await context.close();
  });
});

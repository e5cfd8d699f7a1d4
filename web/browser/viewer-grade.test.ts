// A graded clip in the timeline viewer, in chromium against the real backend:
// the grade changes the picture, a LUT the project lacks is told once by
// name, and once the LUT is there the next change of the grade draws it; a
// LUT picked from outside the project draws as the backend's frame does.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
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

  test("a LUT outside the project, picked in the LUT chooser, grades the viewer as the backend's frame does", async () => {
    const { made, q, folder, clip } = await redProject("Outside LUT");
    // Out of red (1, 0, 0) comes (0.2, 0.8, 0.3); the output follows every channel.
    const elsewhere = mkdtempSync(join(tmpdir(), "tulvo-luts-"));
    expect(elsewhere.startsWith(folder)).toBe(false);
    const rows: string[] = [];
    for (const b of [0, 1]) for (const g of [0, 1]) for (const r of [0, 1]) rows.push(`${0.2 + 0.3 * g} ${0.3 + 0.5 * r} ${0.8 - 0.5 * r - 0.2 * b}`);
    const lut = join(elsewhere, "teal.cube");
    writeFileSync(lut, `LUT_3D_SIZE 2\n${rows.join("\n")}\n`);
    writeFileSync(join(elsewhere, "notes.txt"), "not a LUT");
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const answers: number[] = [];
    page.on("response", (r) => r.url().includes("/api/lut?") && answers.push(r.status()));
    await openEdit(page, made.id);
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 }).toSatisfy(isRed);

    await page.locator(`[data-clip="${clip}"]`).click();
    const grade = page.getByRole("region", { name: "Inspector" }).getByRole("region", { name: "Grade" });
    await grade.getByRole("button", { name: "Load a LUT…" }).click();
    const chooser = page.getByRole("dialog", { name: "Load a LUT" });
    const path = chooser.getByRole("textbox", { name: "Path" });
    await path.fill(elsewhere);
    await path.press("Enter");
    await expect.poll(() => path.inputValue()).toBe(elsewhere);
    const files = chooser.getByRole("listbox", { name: "Files" }).getByRole("option");
    await expect.poll(() => files.allTextContents()).toEqual(["teal.cube1 KB"]);
    await files.first().dblclick();
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    await expect.poll(async () => (await backend.api("GET", `/api/timelines/${tl}${q}`))
      .timeline.clips.find((c: { id: string }) => c.id === clip).grade?.lut).toBe(lut);

    // The backend's own frame of the same moment, its middle pixel.
    const frame = await page.evaluate(async ({ address, token }) => {
      const answer = await fetch(address, { headers: { Authorization: `Bearer ${token}` }, cache: "no-store" });
      if (!answer.ok) throw new Error(`frame: ${answer.status}`);
      const bitmap = await createImageBitmap(await answer.blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext("2d")!;
      g.drawImage(bitmap, 0, 0);
      const d = g.getImageData(Math.floor(bitmap.width / 2), Math.floor(bitmap.height / 2), 1, 1).data;
      return [d[0], d[1], d[2]] as Rgb;
    }, { address: `${backend.url}/api/frame${q}&tl=${tl}&at=0&w=320`, token: backend.token });
    expect(frame.map((v, i) => Math.abs(v - [51, 204, 77][i]))).toSatisfy((d: number[]) => d.every((v) => v < 12));
    await expect.poll(() => viewerPixel(page), { timeout: 30_000 })
      .toSatisfy((seen: Rgb) => seen.every((v, i) => Math.abs(v - frame[i]) < 8));
    // Read once the grade named it: never refused on the way.
    expect(new Set(answers)).toEqual(new Set([200]));
    expect(await page.getByText("The preview can’t use the LUT teal.cube").count()).toBe(0);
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

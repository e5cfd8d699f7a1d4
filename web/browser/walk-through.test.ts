// The page as a new user walks it in a browser, in chromium against the real
// backend: the folder a new project gets said before it is made, uploads the
// import refuses leaving nothing behind, a title far too long for the frame
// drawn inside it in the picture and in the export, the export's folder
// chosen in the page's own chooser, and Show in folder saying where the file
// is on a machine with nothing to show it.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { backend, browser, screens, startSuite } from "./backend";
import { openLite } from "./films";
import { expectPicture, recordStill } from "./picture";

startSuite("lite");

async function litePage(id: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 }, permissions: ["clipboard-read", "clipboard-write"] });
  const page = await context.newPage();
  await openLite(page, id);
  return page;
}

const notice = (page: Page, title: string) => page.locator(".notice").filter({ hasText: title }).first();

// Of a picture's rows from top to bottom, the brightest channel of each,
// read from a PNG or a canvas's screenshot in the page.
function rowPeaks(page: Page, png: Buffer): Promise<number[]> {
  return page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/png" }));
    const g = Object.assign(document.createElement("canvas"), { width: bitmap.width, height: bitmap.height }).getContext("2d")!;
    g.drawImage(bitmap, 0, 0);
    const { data } = g.getImageData(0, 0, bitmap.width, bitmap.height);
    const peaks: number[] = [];
    for (let y = 0; y < bitmap.height; y++) {
      let peak = 0;
      for (let x = 0; x < bitmap.width; x++) {
        const i = (y * bitmap.width + x) * 4;
        peak = Math.max(peak, data[i], data[i + 1], data[i + 2]);
      }
      peaks.push(peak);
    }
    return peaks;
  }, png.toString("base64"));
}

// The rows of a 16:9 picture letterboxed in its canvas's screenshot.
async function pictureRows(page: Page, canvas: Locator): Promise<number[]> {
  const box = (await canvas.boundingBox())!;
  const height = Math.min(box.height, (box.width * 9) / 16);
  const shot = await canvas.screenshot({ clip: { x: box.x, y: box.y + (box.height - height) / 2, width: box.width, height } });
  return rowPeaks(page, shot);
}

// Letters drawn nowhere near the picture's top and bottom edges, and a
// good part of its middle rows lit by them.
function expectInside(peaks: number[], what: string): void {
  const edge = Math.ceil(peaks.length * 0.03);
  const lit = (rows: number[]) => rows.filter((p) => p > 100).length;
  expect(lit(peaks.slice(0, edge)), `${what}: letters at the top edge`).toBe(0);
  expect(lit(peaks.slice(peaks.length - edge)), `${what}: letters at the bottom edge`).toBe(0);
  expect(lit(peaks.slice(edge, peaks.length - edge)), `${what}: the text`).toBeGreaterThan(peaks.length * 0.4);
}

describe("the page as a new user walks it", () => {
  test("the new project sheet says the folder a name with slashes gets before it is made", async () => {
    const first = await backend.api("POST", "/api/projects", { name: "Walk start" });
    const page = await litePage(first.id);
    await page.evaluate(() => (window as unknown as { __tulvoMenu: (id: string) => void }).__tulvoMenu("file.new-project"));
    const sheet = page.getByRole("dialog", { name: "New project" });
    await sheet.getByLabel("Name").fill("../evil/a/b/c/d");
    const home = join(backend.data, "projects");
    await sheet.getByTitle(join(home, "evil-a-b-c-d"), { exact: true }).waitFor();
    expect(existsSync(join(home, "evil-a-b-c-d"))).toBe(false);
    await page.screenshot({ path: join(screens, "walk-new-project-folder.png") });
    await sheet.getByRole("button", { name: "Create" }).click();
    await page.waitForURL((url) => !url.pathname.includes(first.id));
    expect(existsSync(join(home, "evil-a-b-c-d", "project.tulvo"))).toBe(true);
    expect(readdirSync(home).filter((name) => name.startsWith("."))).toEqual([]);
    await page.context().close();
  });

  test("uploads the import refuses are told and leave nothing in the Media folder", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Walk uploads" });
    const page = await litePage(made.id);
    const chosen = page.waitForEvent("filechooser");
    await page.locator("[data-lite-page]").getByRole("region", { name: "Add", exact: true }).getByRole("button", { name: "Import" }).first().click();
    const noise = Buffer.alloc(8192);
    for (let i = 0; i < noise.length; i++) noise[i] = (i * 7919) % 251;
    await (await chosen).setFiles([
      { name: "empty.mov", mimeType: "video/quicktime", buffer: Buffer.alloc(0) },
      { name: "noise.mov", mimeType: "video/quicktime", buffer: noise },
    ]);
    await notice(page, "2 files could not be imported").waitFor({ timeout: 60_000 });
    const media = join(made.path, "Media");
    await expect.poll(() => readdirSync(media), { timeout: 10_000 }).toEqual([]);
    await page.context().close();
  });

  test("a title far too long for the frame is drawn inside it, on the page and in the export; the export goes to a folder the page's chooser picked, and Show in folder says where it is", async () => {
    const made = await backend.api("POST", "/api/projects", { name: "Walk title" });
    const q = `?project=${made.id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
    let text = "";
    while (text.length < 2700) text += "the quick brown fox jumps over a lazy dog ";
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { label: "Words", by: "you", ops: [{ op: "title", at: 0, len: 30, text }] });
    expect(applied.status).toBe("ok");
    const page = await litePage(made.id);
    const stage = page.locator("[data-lite-page]").getByRole("region", { name: "Picture", exact: true });
    await expectPicture(stage, { project: made.id, still: await recordStill(page) });
    expectInside(await pictureRows(page, stage.locator("canvas").first()), "the page's picture");
    await page.screenshot({ path: join(screens, "walk-long-title.png") });

    const out = join(backend.data, "exports");
    mkdirSync(out, { recursive: true });
    await page.locator('[data-block="top"]').getByRole("button", { name: "Export", exact: true }).click();
    const sheet = page.getByRole("dialog", { name: "Export" });
    await sheet.getByRole("button", { name: "Choose…" }).click();
    const chooser = page.getByRole("dialog", { name: "Export to" });
    const path = chooser.getByRole("textbox", { name: "Path" });
    await path.fill(out);
    await path.press("Enter");
    await expect.poll(() => path.inputValue()).toBe(out);
    await chooser.getByRole("button", { name: "Choose", exact: true }).click();
    await chooser.waitFor({ state: "detached" });
    await sheet.getByTitle(out, { exact: true }).waitFor();
    await sheet.getByRole("button", { name: /^Export · / }).click();
    const show = sheet.getByRole("button", { name: "Show in folder" });
    await show.waitFor({ timeout: 120_000 });
    const file = join(out, "Walk title.mp4");
    expect(existsSync(file)).toBe(true);
    const frame = execFileSync("ffmpeg", ["-v", "error", "-nostdin", "-i", file, "-frames:v", "1", "-vf", "scale=480:270", "-f", "image2pipe", "-c:v", "png", "-"]);
    expectInside(await rowPeaks(page, frame), "the export's first frame");

    // Nothing on this machine can show a file: the page says where it is.
    if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
      await show.click();
      const told = notice(page, "There is no file browser here to show it in");
      await told.waitFor();
      expect(await told.textContent()).toContain(file);
      // The sheet is modal: the notices beside it are hidden from the
      // accessibility tree, not from the pointer.
      await told.locator("button", { hasText: "Copy" }).click();
      await notice(page, "Copied").waitFor();
      expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(file);
      await page.screenshot({ path: join(screens, "walk-show-in-folder.png") });
    }
    await page.context().close();
  });
});

// The Keyframes panel and the timeline viewer's mask handles in chromium
// against the real backend: keys shown and dragged as one history step, a
// refused key that does not stay, and a mask moved and sized by its handles
// as the backend's frame then draws it.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { backend, browser, screens, startSuite } from "./backend";
import { openEdit, projectWithFilm, timelineViewer } from "./films";
import { expectPicture, recordStill, said, viewerIn } from "./picture";

startSuite();

interface Clip {
  id: string;
  track: string;
  src: string;
  anim?: Record<string, Array<{ f: number; v: number }>>;
  masks?: Array<{ shape: string; x?: number; y?: number; w?: number; h?: number }>;
}

async function keyedProject(name: string, change: Record<string, unknown>) {
  const made = await projectWithFilm<Clip>(name, { colour: "white" });
  const q = `?project=${made.id}`;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
  const clip = await made.clip();
  const set = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "set", clip: clip.id, ...change }] });
  expect(set.status, JSON.stringify(set)).toBe("ok");
  return { ...made, tl, q, clipId: clip.id };
}

async function pickAndOpen(page: Page, clip: string, name: string, code = "en-GB"): Promise<void> {
  await page.locator(`[data-clip="${clip}"]`).click();
  await page.getByRole("button", { name: said(code, "Panels") }).click();
  await page.getByRole("menuitemcheckbox", { name: said(code, name) }).click();
  await page.keyboard.press("Escape");
}

// The agent set-up card floats over the panel's corner; it shows on each load.
async function putOffSetUp(page: Page, code = "en-GB"): Promise<void> {
  const later = page.getByRole("region", { name: said(code, "Set up the agent") }).getByRole("button", { name: said(code, "Later") });
  await later.waitFor({ timeout: 5000 }).then(() => later.click(), () => undefined);
}

async function openPanel(page: Page, id: string, clip: string, name: string): Promise<void> {
  await openEdit(page, id);
  await putOffSetUp(page);
  await pickAndOpen(page, clip, name);
}

const keysPanel = (page: Page) => page.getByRole("region", { name: "Keyframes" }).last();

// A picture as rows of 0..255 grey levels sampled on a grid of n × n: the
// backend's frame at `at`, or the timeline viewer's picture without its letterbox.
function grid(page: Page, n: number, frame?: { tl: string; q: string; at: number }): Promise<number[][]> {
  const address = frame && `${backend.url}/api/frame${frame.q}&tl=${frame.tl}&at=${frame.at}&w=320`;
  return page.evaluate(async ({ address, token, n }) => {
    const viewer = () => (window as unknown as { __tulvo: { players: { record: { grab(): string } } } }).__tulvo.players.record.grab();
    const answer = await fetch(address ?? viewer(), { headers: { Authorization: `Bearer ${token}` }, cache: "no-store" });
    const bitmap = await createImageBitmap(await answer.blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext("2d")!;
    g.drawImage(bitmap, 0, 0);
    return Array.from({ length: n }, (_, j) => Array.from({ length: n }, (_, i) => {
      const d = g.getImageData(Math.floor(((i + 0.5) / n) * bitmap.width), Math.floor(((j + 0.5) / n) * bitmap.height), 1, 1).data;
      return Math.round((d[0] + d[1] + d[2]) / 3);
    }));
  }, { address, token: backend.token, n });
}

describe("the Keyframes panel in chromium", () => {
  test("shows a keyed opacity's keys; a dragged key lands as one history step", async () => {
    const made = await keyedProject("Keys", { anim: { opacity: [{ f: 10, v: 1 }, { f: 40, v: 0.5 }] } });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await openPanel(page, made.id, made.clipId, "Keyframes");
    const panel = keysPanel(page);
    const early = panel.getByRole("button", { name: "Key at frame 10" });
    const late = panel.getByRole("button", { name: "Key at frame 40" });
    await late.waitFor();
    await expect.poll(() => early.count()).toBe(1);
    await expectPicture(page.locator(timelineViewer).last(), { project: made.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "keyframes-1280.png") });
    // Nothing in the panel runs past its own box.
    const spills = () => panel.evaluate((el) => [el, ...el.querySelectorAll<HTMLElement>("*")]
      .filter((e) => e.clientWidth > 1 && e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== "visible").map((e) => e.className));
    expect(await spills()).toEqual([]);

    // Dragged left past the earlier key: it stops one frame after it.
    const steps = await made.steps();
    const box = (await late.boundingBox())!;
    const graph = (await panel.getByRole("img", { name: "Keyframes" }).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (const x of [0.6, 0.4, 0.2, 0.05]) await page.mouse.move(graph.x + graph.width * x, box.y + box.height / 2, { steps: 3 });
    await expect.poll(() => panel.getByRole("button", { name: "Key at frame 11" }).count()).toBe(1);
    expect(await made.steps()).toBe(steps);
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).anim?.opacity?.map((k) => k.f)).toEqual([10, 11]);
    expect(await made.steps()).toBe(steps + 1);
    await expect.poll(() => panel.textContent()).toContain("11 fr · 0.500");

    // A double click removes the key, as one more step.
    await panel.getByRole("button", { name: "Key at frame 10" }).dblclick();
    await expect.poll(async () => (await made.clip()).anim?.opacity?.map((k) => k.f)).toEqual([11]);
    expect(await made.steps()).toBe(steps + 2);
    await context.close();
  });

  test("a Zoom key below the engine's least is refused and the graph returns to the stored keys", async () => {
    const made = await keyedProject("Zoom keys", { anim: { scale: [{ f: 20, v: 1.5 }] } });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openPanel(page, made.id, made.clipId, "Keyframes");
    const panel = keysPanel(page);
    await panel.getByRole("combobox", { name: "Value" }).click();
    await page.getByRole("option", { name: "Zoom" }).click();
    await panel.getByRole("button", { name: "Key at frame 20" }).waitFor();
    await expectPicture(page.locator(timelineViewer).last(), { project: made.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, "keyframes-1920.png") });
    const graph = (await panel.getByRole("img", { name: "Keyframes" }).boundingBox())!;
    // Pressed at the bottom and pulled below the graph: the value stays at the row's low, 0.
    await page.mouse.move(graph.x + graph.width * 0.8, graph.y + graph.height - 2);
    await page.mouse.down();
    await page.mouse.move(graph.x + graph.width * 0.8, graph.y + graph.height + 40, { steps: 3 });
    await page.mouse.up();
    await page.locator(".notice").filter({ hasText: "scale is 0.01 to 20" }).waitFor({ timeout: 10_000 });
    await expect.poll(() => panel.getByRole("button", { name: /^Key at frame/ }).count()).toBe(1);
    expect((await made.clip()).anim?.scale).toEqual([{ f: 20, v: 1.5 }]);
    await context.close();
  });


  test("in every language the panel's bar fits at 1280 and 1920 wide", async () => {
    const made = await keyedProject("Keys in words", {
      masks: [{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.4, h: 0.4 }],
      anim: { opacity: [{ f: 10, v: 0.25 }] },
    });
    for (const width of [1280, 1920]) {
      const context = await browser.newContext({ viewport: { width, height: width === 1280 ? 800 : 1000 } });
      const page = await context.newPage();
      await openEdit(page, made.id);
      for (const code of ["en-GB", "hi", "pt-BR", "id", "fil", "ja", "ko", "vi"]) {
        await page.evaluate((c) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: c })), code);
        await page.reload();
        await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
        await page.locator(`[data-clip="${made.clipId}"]`).waitFor();
        await putOffSetUp(page, code);
        // The dock keeps the panel open across a reload.
        const key = page.locator("[data-key]:visible").first();
        await page.locator(`[data-clip="${made.clipId}"]`).click();
        if (!(await page.locator(".dv-tab", { hasText: said(code, "Keyframes") }).count())) await pickAndOpen(page, made.clipId, "Keyframes", code);
        // A key picked, so the bar holds both choices and the key's note.
        await key.click();
        const spill = await key.evaluate((key) => {
          const panel = key.closest("[role=region]")!;
          return [panel, ...panel.querySelectorAll<HTMLElement>("*")]
            .filter((e) => e.clientWidth > 1 && e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== "visible")
            .map((e) => e.textContent);
        });
        expect(spill, `${code} at ${width}`).toEqual([]);
        if (code === "hi") {
          await expectPicture(viewerIn(page, "Timeline Viewer", code).last(), { project: made.id, still: await recordStill(page) });
          await page.screenshot({ path: join(screens, `keyframes-hi-${width}.png`) });
        }
      }
      await context.close();
    }
  }, 300_000);
});

describe("the timeline viewer's mask handles in chromium", () => {
  test("moving and sizing a rectangle writes the clip's mask, which the backend's frame draws", async () => {
    const mask = { shape: "rect", x: 0.25, y: 0.5, w: 0.3, h: 0.3 };
    const made = await keyedProject("Mask handles", { masks: [mask] });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await page.locator(`[data-clip="${made.clipId}"]`).click();
    const viewer = page.locator(timelineViewer);
    const move = viewer.getByRole("button", { name: "Move the mask" });
    await move.waitFor();
    // The white film shows only inside the mask: the left quarter.
    const before = await grid(page, 4, { tl: made.tl, q: made.q, at: 5 });
    expect(before[1][1]).toBeGreaterThan(200);
    expect(before[1][2]).toBeLessThan(40);

    const steps = await made.steps();
    const layer = (await move.locator("xpath=..").boundingBox())!;
    const at = (await move.boundingBox())!;
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(layer.x + layer.width * 0.5, layer.y + layer.height * 0.5, { steps: 3 });
    await page.mouse.move(layer.x + layer.width * 0.75, layer.y + layer.height * 0.5, { steps: 3 });
    expect(await made.steps()).toBe(steps);
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).masks?.[0].x, { timeout: 10_000 }).toBeCloseTo(0.75, 1);
    expect(await made.steps()).toBe(steps + 1);
    const moved = await grid(page, 4, { tl: made.tl, q: made.q, at: 5 });
    expect(moved[1][1]).toBeLessThan(40);
    expect(moved[1][2]).toBeGreaterThan(200);

    // The corner pulled out to the picture's corner: the box spans the right half.
    const corner = (await viewer.getByRole("button", { name: "Size the mask" }).boundingBox())!;
    await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
    await page.mouse.down();
    await page.mouse.move(layer.x + layer.width - 1, layer.y + layer.height - 1, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).masks?.[0].w, { timeout: 10_000 }).toBeCloseTo(0.5, 1);
    expect((await made.clip()).masks?.[0].h).toBeCloseTo(1, 1);
    expect(await made.steps()).toBe(steps + 2);
    const sized = await grid(page, 4, { tl: made.tl, q: made.q, at: 5 });
    await expectPicture(page.locator(timelineViewer).last(), { project: made.id, still: await recordStill(page) });
    await page.locator(timelineViewer).last().screenshot({ path: join(screens, "mask-handles-1920.png") });
    expect(sized.map((row) => row.map((v) => v > 128))).toEqual(Array(4).fill([false, false, true, true]));
    // The viewer's own preview draws the mask where the backend does.
    await expect.poll(() => grid(page, 4).then((rows) => rows.map((row) => row.map((v) => v > 128))), { timeout: 10_000 })
      .toEqual(Array(4).fill([false, false, true, true]));

    // A press and release without a move sends nothing.
    await viewer.getByRole("button", { name: "Move the mask" }).click();
    await page.waitForTimeout(300);
    expect(await made.steps()).toBe(steps + 2);
    await context.close();
  });

  test("a moved and shrunk clip's handles sit on its mask as drawn, and only while the playhead is in that clip", async () => {
    // The film at half size on the right half of the frame; the mask the middle of its own picture.
    const made = await keyedProject("Placed mask", {
      masks: [{ shape: "rect", x: 0.5, y: 0.5, w: 0.5, h: 0.5 }], scale: 0.5, pos_x: 0.25,
    });
    const after = await backend.api("POST", `/api/timelines/${made.tl}/apply${made.q}`, {
      by: "you", ops: [{ op: "overwrite", src: (await made.clip()).src, in: 0, len: 60, at: 60, v: "V1", a: "-" }],
    });
    expect(after.status, JSON.stringify(after)).toBe("ok");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await page.locator(`[data-clip="${made.clipId}"]`).click();
    const viewer = page.locator(timelineViewer);
    const move = viewer.getByRole("button", { name: "Move the mask" });
    await move.waitFor();
    const layer = (await move.locator("xpath=..").boundingBox())!;
    const centre = (b: { x: number; y: number; width: number; height: number }) => [(b.x + b.width / 2 - layer.x) / layer.width, (b.y + b.height / 2 - layer.y) / layer.height];
    const [mx, my] = centre((await move.boundingBox())!);
    expect(mx).toBeCloseTo(0.75, 2);
    expect(my).toBeCloseTo(0.5, 2);
    // The mask's corner is an eighth of the frame from its middle each way.
    const [cx, cy] = centre((await viewer.getByRole("button", { name: "Size the mask" }).boundingBox())!);
    expect(cx).toBeCloseTo(0.875, 2);
    expect(cy).toBeCloseTo(0.625, 2);
    // The viewer's picture shows the white film inside the mask, under the handle, and black beside it.
    await expect.poll(() => grid(page, 8).then((rows) => [rows[3][5], rows[3][6], rows[3][3], rows[3][7]].map((v) => v > 128)), { timeout: 10_000 })
      .toEqual([true, true, false, false]);

    // Dragged by its middle, the mask moves in its own picture: a quarter of the frame is half the picture.
    const at = (await move.boundingBox())!;
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(layer.x + layer.width * 0.625, layer.y + layer.height * 0.5, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).masks?.[0].x, { timeout: 10_000 }).toBeCloseTo(0.25, 2);

    const seek = (f: number) => page.evaluate((frame) => (window as unknown as { __tulvo: { players: { record: { seek(f: number): void } } } }).__tulvo.players.record.seek(frame), f);
    await seek(90);
    await expect.poll(() => viewer.getByRole("button", { name: /the mask/ }).count()).toBe(0);
    await seek(59);
    await expect.poll(() => viewer.getByRole("button", { name: /the mask/ }).count()).toBe(2);
    await context.close();
  });

  test("a polygon's point handle moves that point alone", async () => {
    const points = [[0.2, 0.2], [0.8, 0.2], [0.5, 0.8]];
    const made = await keyedProject("Shape points", { masks: [{ shape: "poly", points }] });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await page.locator(`[data-clip="${made.clipId}"]`).click();
    const third = page.locator(timelineViewer).getByRole("button", { name: "Point 3" });
    await third.waitFor();
    const layer = (await third.locator("xpath=..").boundingBox())!;
    const at = (await third.boundingBox())!;
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    // Past the picture's edge: the point stops on it.
    await page.mouse.move(layer.x + layer.width * 0.3, layer.y + layer.height + 50, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).masks?.[0].points, { timeout: 10_000 }).toEqual([[0.2, 0.2], [0.8, 0.2], [expect.closeTo(0.3, 2), 1]]);
    await context.close();
  });

  test("with its size keyed, the box follows the playhead and the corner puts a Size key there", async () => {
    const made = await keyedProject("Keyed mask", {
      masks: [{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.4, h: 0.4 }],
      anim: { "mask0.s": [{ f: 0, v: 1 }, { f: 50, v: 2 }] },
    });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, made.id);
    await page.locator(`[data-clip="${made.clipId}"]`).click();
    const corner = page.locator(timelineViewer).getByRole("button", { name: "Size the mask" });
    await corner.waitFor();
    const layer = (await corner.locator("xpath=..").boundingBox())!;
    const across = async () => {
      const at = (await corner.boundingBox())!;
      return (at.x + at.width / 2 - layer.x) / layer.width;
    };
    expect(await across()).toBeCloseTo(0.7, 2);
    await page.evaluate(() => (window as unknown as { __tulvo: { players: { record: { seek(f: number): void } } } }).__tulvo.players.record.seek(30));
    // Size 1.6 at frame 30: the corner at 0.5 + 0.2 × 1.6.
    await expect.poll(across).toBeCloseTo(0.82, 2);

    const at = (await corner.boundingBox())!;
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(layer.x + layer.width * 0.9, layer.y + layer.height * 0.9, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await made.clip()).anim?.["mask0.s"], { timeout: 10_000 }).toEqual([
      { f: 0, v: 1 }, { f: 30, v: expect.closeTo(2, 1) }, { f: 50, v: 2 },
    ]);
    expect((await made.clip()).masks).toEqual([{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.4, h: 0.4 }]);
    await context.close();
  });
});

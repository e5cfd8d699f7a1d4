// The timeline panel in chromium against the real backend: clips imported
// from solid-colour films, dragged and trimmed by the pointer, undone and
// redone, and edited from the keyboard alone.
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { backend, browser, screens, startSuite, until } from "./backend";
import { dragBy, film, openEdit } from "./films";
import { expectPicture, recordStill, viewerIn } from "./picture";

startSuite();

interface Clip {
  id: string;
  track: string;
  src: string;
  at: number;
  in: number;
  len: number;
  link?: string;
}

// A project with the red film on V1/A1 at 0 and the blue one at 200 from
// its frame 25, so blue has 25 frames to spare before its head.
async function madeProject(name: string) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film(`${name}-red`, { colour: "red", tone: 440 }), film(`${name}-blue`, { colour: "blue", tone: 440 })] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).filter((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0).length === 2,
    "the imports",
  );
  const sources: Array<{ id: string; name: string; frames: number; fps: number }> = listed.sources ?? listed.project.sources;
  const red = sources.find((s) => s.name.includes("red"))!;
  const blue = sources.find((s) => s.name.includes("blue"))!;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you",
    ops: [
      { op: "overwrite", src: red.id, in: 0, len: 50, at: 0, v: "V1", a: "A1" },
      { op: "overwrite", src: blue.id, in: 25, len: 50, at: 200, v: "V1", a: "A1" },
    ],
  });
  const read = async () => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline as { clips: Clip[]; fps: number };
  const steps = async () => ((await backend.api("GET", `/api/timelines/${tl}/history${q}`)).steps ?? []).length as number;
  return { id: made.id as string, tl, red, blue, read, steps };
}

// Each clip's fields by id, to compare one timeline with another.
const byId = (clips: Clip[]) => Object.fromEntries(clips.map((c) => [c.id, c]));

function changedFields(before: Clip[], after: Clip[]): Record<string, Record<string, number>> {
  const old = byId(before);
  const out: Record<string, Record<string, number>> = {};
  for (const c of after) {
    for (const field of ["at", "in", "len"] as const) {
      if (c[field] !== old[c.id]?.[field]) (out[c.id] ??= {})[field] = c[field] - (old[c.id]?.[field] ?? 0);
    }
  }
  return out;
}

async function box(page: Page, clip: string) {
  const found = await page.locator(`[data-clip="${clip}"]`).boundingBox();
  if (!found) throw new Error(`clip ${clip} is not drawn`);
  return found;
}

describe("the timeline panel in chromium", () => {
  test("every clip draws with its name; a body drag moves, a tail drag trims, a head trim stops at the handle; undo and redo", async () => {
    const p = await madeProject("Drags");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const panel = page.getByRole("region", { name: "Timeline" });
    const start = await p.read();
    const redV = start.clips.find((c) => c.src === p.red.id && c.track === "V1")!;
    const redA = start.clips.find((c) => c.src === p.red.id && c.track === "A1")!;
    const blueV = start.clips.find((c) => c.src === p.blue.id && c.track === "V1")!;
    const blueA = start.clips.find((c) => c.src === p.blue.id && c.track === "A1")!;
    for (const c of start.clips) {
      const name = c.src === p.red.id ? p.red.name : p.blue.name;
      const label = () => panel.locator(`[data-clip="${c.id}"]`).getAttribute("aria-label");
      await expect.poll(async () => (await label())?.startsWith(`${name}, starts at `)).toBe(true);
    }
    await expect.poll(() => panel.locator(`[data-clip="${redV.id}"]`).textContent()).toContain(p.red.name);

    const red = await box(page, redV.id);
    const ppf = red.width / 50;
    const n = 10;
    const stepsBefore = await p.steps();

    // A 2 px press on the body sends nothing.
    await dragBy(page, red.x + red.width / 2, red.y + red.height / 2, 2);
    await page.waitForTimeout(400);
    expect(await p.steps()).toBe(stepsBefore);
    expect(changedFields(start.clips, (await p.read()).clips)).toEqual({});

    // The body dragged by n frames: one move of the clip and its sound.
    await dragBy(page, red.x + red.width / 2, red.y + red.height / 2, n * ppf);
    const moved = await until(p.read, (t) => t.clips.find((c) => c.id === redV.id)!.at !== 0, "the move");
    expect(changedFields(start.clips, moved.clips)).toEqual({ [redV.id]: { at: n }, [redA.id]: { at: n } });
    expect(await p.steps()).toBe(stepsBefore + 1);

    // Its tail dragged back by 5 frames: one trim of both.
    const shifted = await box(page, redV.id);
    await dragBy(page, shifted.x + shifted.width - 2, shifted.y + shifted.height / 2, -5 * ppf);
    const trimmed = await until(p.read, (t) => t.clips.find((c) => c.id === redV.id)!.len !== 50, "the trim");
    expect(changedFields(moved.clips, trimmed.clips)).toEqual({ [redV.id]: { len: -5 }, [redA.id]: { len: -5 } });
    expect(await p.steps()).toBe(stepsBefore + 2);

    // Blue's head pulled 40 frames left stops at its 25 spare frames.
    const blue = await box(page, blueV.id);
    await dragBy(page, blue.x + 2, blue.y + blue.height / 2, -40 * ppf);
    const headed = await until(p.read, (t) => t.clips.find((c) => c.id === blueV.id)!.len !== 50, "the head trim");
    expect(changedFields(trimmed.clips, headed.clips)).toEqual({
      [blueV.id]: { at: -25, in: -25, len: 25 }, [blueA.id]: { at: -25, in: -25, len: 25 },
    });
    await page.screenshot({ path: join(screens, "timeline-drags-1920.png") });

    await page.keyboard.press("Control+z");
    await until(p.read, (t) => t.clips.find((c) => c.id === blueV.id)!.len === 50, "the undo");
    expect(changedFields(trimmed.clips, (await p.read()).clips)).toEqual({});
    await page.keyboard.press("Control+Shift+z");
    await until(p.read, (t) => t.clips.find((c) => c.id === blueV.id)!.len === 75, "the redo");
    expect(changedFields(headed.clips, (await p.read()).clips)).toEqual({});
    await context.close();
  });

  test("over a clip's edge the cursor is a trim cursor, and a tail drag shows the length it would leave", async () => {
    const p = await madeProject("Trim cursor");
    const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const start = await p.read();
    const redV = start.clips.find((c) => c.src === p.red.id && c.track === "V1")!;
    const red = await box(page, redV.id);
    const ppf = red.width / 50;
    const y = red.y + red.height / 2;
    const cursor = () => page.locator(`[data-clip="${redV.id}"]`).evaluate((e) => getComputedStyle(e).cursor);

    await page.mouse.move(red.x + red.width / 2, y);
    await expect.poll(cursor).toBe("grab");
    await page.mouse.move(red.x + red.width - 2, y);
    await expect.poll(cursor).toBe("ew-resize");
    await page.mouse.move(red.x + 2, y);
    await expect.poll(cursor).toBe("ew-resize");
    await page.mouse.move(red.x + red.width / 2, y);
    await expect.poll(cursor).toBe("grab");

    // The tail held 10 frames out: the readout tells 60 frames, +10.
    const readout = page.locator("[data-trim-readout]");
    await page.mouse.move(red.x + red.width - 2, y);
    await page.mouse.down();
    await page.mouse.move(red.x + red.width - 2 + 5 * ppf, y, { steps: 4 });
    await page.mouse.move(red.x + red.width - 2 + 10 * ppf, y, { steps: 4 });
    const second = Math.round(start.fps);
    const want = `00:00:${String(Math.floor(60 / second)).padStart(2, "0")}:${String(60 % second).padStart(2, "0")}+10`;
    await expect.poll(() => readout.textContent()).toBe(want);
    const told = (await readout.boundingBox())!;
    expect(Math.abs(told.x + told.width / 2 - (red.x + 60 * ppf))).toBeLessThan(4);
    await page.screenshot({ path: join(screens, "timeline-trim-readout.png"), clip: { x: red.x - 40, y: red.y - 40, width: red.width + 200, height: red.height + 80 } });
    await page.mouse.up();
    await expect.poll(() => readout.count()).toBe(0);
    await until(p.read, (t) => t.clips.find((c) => c.id === redV.id)!.len === 60, "the trim");
    await context.close();
  });

  test("by keyboard alone: Tab reaches the tools and track headers; Shift+V selects, . nudges, Backspace deletes", async () => {
    const p = await madeProject("Keys");
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const start = await p.read();
    const red = start.clips.filter((c) => c.src === p.red.id).map((c) => c.id);

    const reached = new Set<string>();
    const blur = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await blur();
    for (let i = 0; i < 120 && reached.size < 2; i++) {
      await page.keyboard.press("Tab");
      const where = await page.evaluate(() => {
        const el = document.activeElement;
        if (el?.closest("[role=toolbar]")) return "tools";
        if (el?.closest("[data-track]")) return "headers";
        return "";
      });
      if (where) reached.add(where);
    }
    expect([...reached].sort()).toEqual(["headers", "tools"]);
    await blur();

    await page.keyboard.press("Shift+V");
    await expect.poll(() => page.locator('[data-clip][class*="selected"]').evaluateAll((cs) => cs.map((c) => c.getAttribute("data-clip")).sort()))
      .toEqual([...red].sort());
    await page.keyboard.press(".");
    await until(p.read, (t) => t.clips.find((c) => c.id === red[0])!.at === 1, "the nudge");
    expect(changedFields(start.clips, (await p.read()).clips)).toEqual({ [red[0]]: { at: 1 }, [red[1]]: { at: 1 } });
    await page.keyboard.press("Backspace");
    const left = await until(p.read, (t) => t.clips.length === 2, "the delete");
    expect(left.clips.map((c) => c.src)).toEqual([p.blue.id, p.blue.id]);
    await context.close();
  });

  test("a source dropped from the media pool on a sound row lands there, its picture on the destination", async () => {
    const p = await madeProject("Drops");
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const before = (await p.read()).clips.length;
    const row = await page.locator("[data-track=A2]").boundingBox();
    const blue = await box(page, (await p.read()).clips.find((c) => c.src === p.blue.id)!.id);
    // Dropped just past the blue clip's end (frame 250), on A2: the drop snaps to it.
    const at = { x: blue.x + blue.width + 3, y: row!.y + row!.height / 2 };
    await page.evaluate(({ id, x, y }) => {
      const data = new DataTransfer();
      data.setData("text/x-tulvo-src", id);
      const target = document.elementFromPoint(x, y)!;
      for (const type of ["dragover", "drop"]) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }));
      }
    }, { id: p.blue.id, ...at });
    const after = await until(p.read, (t) => t.clips.length === before + 2, "the drop");
    const added = after.clips.filter((c) => c.at === 250).map((c) => [c.track, c.src, c.in, c.len]).sort();
    // The whole source at the timeline's rate.
    const len = Math.floor((p.blue.frames / p.blue.fps) * after.fps + 1e-6);
    expect(added).toEqual([["A2", p.blue.id, 0, len], ["V1", p.blue.id, 0, len]]);
    await context.close();
  });

  test.each([
    [1500, "dark"],
    [1920, "dark"],
    [1500, "light"],
    [1920, "light"],
  ])("the Edit page with clips at %d px in the %s theme", async (width, theme) => {
    const p = await madeProject(`Look ${width} ${theme}`);
    const context = await browser.newContext({ viewport: { width, height: 1000 } });
    await context.addInitScript((t) => localStorage.setItem("tulvo-editor:theme", JSON.stringify({ theme: t })), theme);
    await backend.api("POST", `/api/timelines/${p.tl}/apply?project=${p.id}`, {
      by: "you",
      ops: [
        { op: "marker", at: 30, name: "Look here", color: "blue" },
        { op: "title", at: 60, len: 60, text: "Opening", fade_in: 6, fade_out: 6 },
      ],
    });
    const page = await context.newPage();
    await openEdit(page, p.id);
    expect(await page.evaluate(() => document.documentElement.dataset.theme ?? "")).toBe(theme);
    await page.keyboard.press("Escape");
    const ruler = await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().boundingBox();
    const ppf = ruler!.width / 50;
    await page.mouse.click(ruler!.x + 100 * ppf, ruler!.y - 60);
    const frame = () => page.evaluate(() => (window as unknown as { __tulvo: { players: { record: { clock: { get(): number } } } } }).__tulvo.players.record.clock.get());
    await expect.poll(frame).toBe(100);
    await page.waitForTimeout(600);
    const spill = await page
      .getByRole("toolbar", { name: "Timeline tools" })
      .evaluate((bar) => bar.scrollWidth > bar.clientWidth + 1);
    expect(spill).toBe(false);
    await expectPicture(viewerIn(page), { project: p.id, still: await recordStill(page) });
    await page.screenshot({ path: join(screens, `timeline-${width}-${theme}.png`) });
    await context.close();
  });
});

describe("the timeline panel's clip layer in chromium", () => {
  test("a zoom resizes the clip layer alone; a clip an hour in sits at its frame to the pixel; an empty row part still scrubs", async () => {
    const p = await madeProject("Far");
    const far = 90_000;
    await backend.api("POST", `/api/timelines/${p.tl}/apply?project=${p.id}`, {
      by: "you", ops: [{ op: "overwrite", src: p.blue.id, in: 0, len: 50, at: far, v: "V1", a: "-" }],
    });
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    const start = await p.read();
    const red = start.clips.find((c) => c.src === p.red.id && c.track === "V1")!;
    const farClip = start.clips.find((c) => c.at === far)!;
    const clip = page.locator(`[data-clip="${red.id}"]`);
    const layer = clip.locator("xpath=..");
    const looks = () => Promise.all([clip.getAttribute("style"), clip.getAttribute("class"), layer.evaluate((l) => l.getBoundingClientRect().width)]);

    const [style, classes, wide] = await looks();
    await page.keyboard.press("Control+=");
    await expect.poll(async () => (await looks())[2]).toBeCloseTo(wide * 1.5, 0);
    expect((await looks()).slice(0, 2)).toEqual([style, classes]);

    // Zoomed in to the most, 24 px a frame: the far clip is 2,160,000 px in.
    for (let i = 0; i < 20; i++) await page.keyboard.press("Control+=");
    await expect.poll(async () => (await box(page, red.id)).width).toBeCloseTo(50 * 24, 0);
    const scrollThere = () =>
      page.locator("[data-clip]").first().evaluate((c, x) => {
        let at = c.parentElement;
        while (at && getComputedStyle(at).overflowX !== "auto") at = at.parentElement;
        at!.scrollLeft = x;
      }, far * 24 - 200);
    const drawn = page.locator(`[data-clip="${farClip.id}"]`);
    // Scrolled again until it holds: the layer may still be growing to the last zoom.
    await expect
      .poll(async () => {
        await scrollThere();
        return drawn.count();
      }, { timeout: 20_000 })
      .toBe(1);
    const [farBox, origin] = await Promise.all([drawn.boundingBox(), drawn.locator("xpath=..").boundingBox()]);
    expect(Math.abs(farBox!.x - origin!.x - far * 24)).toBeLessThan(1);
    expect(Math.abs(farBox!.width - 50 * 24)).toBeLessThan(1);

    // Between the clips, the row beneath the layer takes the press and scrubs there;
    // pressed where the clip is now, as the scroll may still be settling.
    const row = (await page.locator("[data-track=V1]").boundingBox())!;
    const frame = () => page.evaluate(() => (window as unknown as { __tulvo: { players: { record: { clock: { get(): number } } } } }).__tulvo.players.record.clock.get());
    // Scrolled there again each time: a press that missed may have moved the
    // view, and a clip scrolled out of the layer is not drawn to be waited on.
    await expect
      .poll(async () => {
        await scrollThere();
        const now = await drawn.boundingBox({ timeout: 2_000 }).catch(() => null);
        if (!now) return undefined;
        await page.mouse.click(now.x - 24 * 5, row.y + row.height / 2);
        return frame();
      }, { timeout: 20_000 })
      .toBe(far - 5);
    await context.close();
  });
});

describe("the timeline panel's texts in chromium", () => {
  test("in every language the tool bar fits at 1500 px and the track headers keep their names", async () => {
    const p = await madeProject("Everywhere");
    const context = await browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    await openEdit(page, p.id);
    for (const code of ["en-GB", "hi", "pt-BR", "id", "fil", "ja", "ko", "vi"]) {
      await page.evaluate((c) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: c })), code);
      await page.reload();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      const bar = page.getByRole("toolbar");
      await bar.waitFor();
      expect(await bar.evaluate((b) => b.scrollWidth > b.clientWidth + 1), code).toBe(false);
      const names = await page.locator("[data-track] span").first().evaluate((n) => n.scrollWidth <= n.clientWidth + 1);
      expect(names, code).toBe(true);
      if (code === "hi") {
        await expectPicture(viewerIn(page, "Timeline Viewer", code), { project: p.id, still: await recordStill(page) });
        await page.screenshot({ path: join(screens, `timeline-1500-${code}.png`) });
      }
    }
    await page.evaluate(() => localStorage.removeItem("tulvo-editor:language"));
    await context.close();
  });
});

// The inspector's Follow and Letters sections and the chat's loose proposals
// in chromium against the real backend: a moving subject followed into keys,
// a shape mask followed by its points' bounds, the letters slider written as
// one step when let go, and a script's proposal carded in the chat.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { languages } from "../src/i18n/languages";
import { backend, browser, startSuite } from "./backend";
import { openEdit } from "./films";
import { spills } from "./spills";

startSuite();

interface Key {
  f: number;
  v: number;
}
interface Clip {
  id: string;
  track: string;
  in: number;
  len: number;
  anim?: Record<string, Key[]>;
  title?: { path?: number[][]; path_start?: number };
}

// A textured 48 px square gliding right by 50 px a second over flat grey,
// 320×180 at 25 fps: its middle starts at x 84 px (0.2625), y 90 px (0.5).
function movingBox(name: string): string {
  const path = join(backend.data, `${name}.mp4`);
  const graph = "color=c=0x606060:size=320x180:rate=25:duration=3[bg];testsrc2=size=48x48:rate=25:duration=3[box];"
    + "[bg][box]overlay=x='60+50*t':y=66:shortest=1";
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-filter_complex", graph, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path]);
  return path;
}

// A project whose V1 holds the moving box's first 2 s, with the ops given after it.
async function boxProject(name: string, more: (src: string) => unknown[] = () => []) {
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  const queued: Array<{ id: string }> = await backend.api("POST", `/api/imports${q}`, { paths: [movingBox(name)] });
  await expect
    .poll(async () => ((await backend.api("GET", `/api/imports${q}`)) as Array<{ id: string; status: string }>).find((i) => i.id === queued[0].id)?.status,
      { timeout: 60_000, interval: 250 })
    .toBe("done");
  const project = await backend.api("GET", `/api/project${q}`);
  const src = (project.sources ?? project.project.sources)[0].id as string;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, {
    by: "you", ops: [{ op: "overwrite", src, in: 0, len: 50, at: 0, v: "V1", a: "-" }, ...more(src)],
  });
  expect(applied.status, JSON.stringify(applied)).toBe("ok");
  const clips = async () => (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline.clips as Clip[];
  const steps = async () => ((await backend.api("GET", `/api/timelines/${tl}/history${q}`)).steps ?? []).length as number;
  return { id: made.id as string, q, tl, clips, steps };
}

async function opened(id: string, language?: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error(e));
  await openEdit(page, id);
  // The Edit page is kept for the next load, which speaks the language.
  if (language) {
    await page.evaluate((l) => localStorage.setItem("tulvo-editor:language", JSON.stringify({ language: l })), language);
    await page.reload();
    await page.locator("[data-clip]").first().waitFor();
  }
  return page;
}

// The pane itself, not the dock's group of the same name, in the page's language.
const inspector = (page: Page, name = "Inspector") => page.getByRole("region", { name, exact: true }).filter({ has: page.locator("h2") });

async function selectClip(page: Page, id: string, name?: string): Promise<void> {
  await page.locator(`[data-clip="${id}"]`).click();
  await inspector(page, name).getByRole("heading", { level: 2 }).waitFor();
}

// A text as a language's table has it; US English is the texts themselves.
function wordFor(code: string, text: string): string {
  const table = join(import.meta.dirname, "../src/i18n/tables", `${code}.json`);
  return existsSync(table) ? (JSON.parse(readFileSync(table, "utf8")) as Record<string, string>)[text] ?? text : text;
}

// The path the page asked for and got, read from the track.region answer.
async function followed(page: Page, button: string): Promise<{ asked: Record<string, number>; path: Array<{ in: number; x: number; conf?: number }> }> {
  const answer = page.waitForResponse((r) => r.url().includes("/api/ops/track.region"), { timeout: 90_000 });
  await inspector(page).getByRole("button", { name: button }).click();
  const response = await answer;
  const body = await response.json();
  expect(body.status, JSON.stringify(body)).toBe("ok");
  return { asked: response.request().postDataJSON(), path: body.result.path };
}

// How far the path's x travels from its first frame to its last.
const travel = (path: Array<{ in: number; x: number }>) => path[path.length - 1].x - path[0].x;

describe("Follow in chromium", () => {
  test("the moving box followed over 2 s makes keys that follow it, as one step", async () => {
    const p = await boxProject("Follow box");
    const clip = (await p.clips()).find((c) => c.track === "V1")!;
    const page = await opened(p.id);
    await selectClip(page, clip.id);
    const masks = inspector(page).getByRole("region", { name: "Masks" });
    await masks.getByRole("button", { name: "Rectangle" }).click();
    await expect.poll(async () => ((await p.clips()).find((c) => c.id === clip.id) as { masks?: unknown[] }).masks?.length).toBe(1);

    const { asked, path } = await followed(page, "Follow the first mask’s region");
    expect(asked).toMatchObject({ from: clip.in, to: clip.in + clip.len - 1, at: clip.in, mode: "planar" });
    expect(path.length).toBe(clip.len);
    // 2 s at 50 px a second over a 320 px picture; the middle of the frame's grey would not move.
    expect(travel(path)).toBeGreaterThan(0.25);
    expect(travel(path)).toBeLessThan(0.37);
    await page.getByText(`Followed over ${clip.len} frames`).waitFor();

    const before = await p.steps();
    await inspector(page).getByRole("button", { name: "Move this clip with it" }).click();
    const keyed = async () => (await p.clips()).find((c) => c.id === clip.id)!.anim?.x ?? [];
    await expect.poll(async () => (await keyed()).length, { timeout: 15_000 }).toBeGreaterThan(2);
    const keys = await keyed();
    expect(await p.steps()).toBe(before + 1);
    // The clip's x keys go right with the box, frame by frame.
    const sorted = [...keys].sort((a, b) => a.f - b.f);
    expect(sorted[sorted.length - 1].v - sorted[0].v).toBeGreaterThan(0.2);
    expect(sorted.every((k, i) => i === 0 || k.v >= sorted[i - 1].v - 1e-3)).toBe(true);
    await page.context().close();
  }, 180_000);

  test("a shape first mask around the box follows its points' bounds", async () => {
    const p = await boxProject("Follow shape");
    const clip = (await p.clips()).find((c) => c.track === "V1")!;
    const shape = [[0.18, 0.3], [0.35, 0.28], [0.36, 0.72], [0.19, 0.7]];
    const set = await backend.api("POST", `/api/timelines/${p.tl}/apply${p.q}`, { by: "you", ops: [{ op: "set", clip: clip.id, masks: [{ shape: "poly", points: shape }] }] });
    expect(set.status, JSON.stringify(set)).toBe("ok");
    const page = await opened(p.id);
    await selectClip(page, clip.id);
    const { asked, path } = await followed(page, "Follow the first mask’s region");
    expect(asked.x).toBeCloseTo(0.27, 5);
    expect(asked.y).toBeCloseTo(0.5, 5);
    expect(asked.w).toBeCloseTo(0.18, 5);
    expect(asked.h).toBeCloseTo(0.44, 5);
    expect(travel(path)).toBeGreaterThan(0.25);
    await page.context().close();
  }, 180_000);
});

describe("Letters in chromium", () => {
  test("dragging Moved along previews and lands as one step when let go", async () => {
    const p = await boxProject("Letters slide", () => [{ op: "title", at: 0, len: 50, text: "Along the arc" }]);
    const title = (await p.clips()).find((c) => c.title)!;
    const arc = [[0.1, 0.7], [0.3, 0.4], [0.5, 0.3], [0.7, 0.4], [0.9, 0.7]];
    await backend.api("POST", `/api/timelines/${p.tl}/apply${p.q}`, { by: "you", ops: [{ op: "set", clip: title.id, style: { path: arc } }] });
    const page = await opened(p.id);
    await selectClip(page, title.id);
    const letters = inspector(page).getByRole("region", { name: "Letters" });
    await expect.poll(() => letters.getByRole("combobox", { name: "Along" }).locator(".select-value").textContent()).toBe("Over an arc");
    const before = await p.steps();
    const slider = letters.getByRole("slider", { name: "Moved along" });
    await slider.scrollIntoViewIfNeeded();
    const box = (await slider.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.65, y, { steps: 6 });
    await page.mouse.move(box.x + box.width * 0.8, y, { steps: 6 });
    const held = Number(await slider.inputValue());
    expect(held).toBeGreaterThan(0.3);
    expect(await p.steps()).toBe(before);
    await page.mouse.up();
    const stored = async () => (await p.clips()).find((c) => c.id === title.id)!.title!;
    await expect.poll(async () => (await stored()).path_start, { timeout: 15_000 }).toBeCloseTo(held, 5);
    expect((await stored()).path).toEqual(arc);
    // One step for the whole drag, and nothing more lands after the release.
    await page.waitForTimeout(800);
    expect(await p.steps()).toBe(before + 1);
    await page.context().close();
  }, 180_000);
});

describe("loose proposals in chromium", () => {
  test("a script's proposal with no run gets its card in the chat while the bar is not showing", async () => {
    const p = await boxProject("Loose card");
    const clip = (await p.clips()).find((c) => c.track === "V1")!;
    const begun = await backend.api("POST", `/api/timelines/${p.tl}/transactions${p.q}`, { label: "Trim the end" });
    expect(begun.status, JSON.stringify(begun)).toBe("ok");
    const tx = begun.result.transaction as string;
    const added = await backend.api("POST", `/api/transactions/${tx}${p.q}`, { ops: [{ op: "trim", clip: clip.id, edge: "tail", delta: -10 }] });
    expect(added.status, JSON.stringify(added)).toBe("ok");

    const page = await opened(p.id);
    // The Edit page's bar carries it, so the chat leaves it out.
    await page.getByText("Trim the end").first().waitFor();
    expect(await page.locator("[data-testid=loose-proposals]:visible").count()).toBe(0);
    await page.getByRole("button", { name: "Media", exact: true }).click();
    const card = page.locator("[data-testid=loose-proposals]:visible");
    await card.waitFor();
    const text = await card.textContent();
    expect(text).toContain("Your script");
    expect(text).toContain("Trim the end");
    await card.getByRole("button", { name: "Keep" }).click();
    await expect.poll(async () => ((await backend.api("GET", `/api/proposals${p.q}&all=1`)) as Array<{ id: string; status: string }>).find((x) => x.id === tx)?.status)
      .toBe("kept");
    await expect.poll(() => page.locator("[data-testid=loose-proposals]:visible").count()).toBe(0);
    await page.context().close();
  }, 180_000);
});

describe("in every language", () => {
  test("the Letters and Follow sections, with a path held, fit the inspector at 1280 and 1920 wide", async () => {
    const p = await boxProject("Sections words", () => [{ op: "title", at: 0, len: 50, text: "Words" }]);
    const title = (await p.clips()).find((c) => c.title)!;
    await backend.api("POST", `/api/timelines/${p.tl}/apply${p.q}`, {
      by: "you", ops: [{ op: "set", clip: title.id, style: { path: [[0.1, 0.8], [0.9, 0.2]] }, masks: [{ shape: "rect", x: 0.26, y: 0.5, w: 0.2, h: 0.35 }] }],
    });
    const spilt: string[] = [];
    for (const { code } of languages) {
      const page = await opened(p.id, code);
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      const pane = wordFor(code, "Inspector");
      await selectClip(page, title.id, pane);
      // A title's sections end with Masks and Follow; Letters is the third.
      const sections = inspector(page, pane).locator("section");
      const follow = sections.last();
      await follow.scrollIntoViewIfNeeded();
      const answer = page.waitForResponse((r) => r.url().includes("/api/ops/track.region"), { timeout: 90_000 });
      await follow.getByRole("button").first().click();
      await answer;
      // Move, pin, and mask 1 once the path is held.
      await expect.poll(() => follow.getByRole("button").count(), { timeout: 15_000 }).toBe(4);
      for (const width of [1280, 1920]) {
        await page.setViewportSize({ width, height: 900 });
        await page.waitForTimeout(100);
        for (const text of [...(await sections.nth(2).evaluate(spills)), ...(await follow.evaluate(spills))]) spilt.push(`${code} at ${width}: ${text}`);
      }
      await page.context().close();
    }
    expect(spilt).toEqual([]);
  }, 300_000);
});

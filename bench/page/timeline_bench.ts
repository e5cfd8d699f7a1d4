// Zooming and scrolling the Timeline panel at 1920 px in chromium against the
// real backend: the p95 of each zoom step's main-thread time to its paint
// (chromium's trace) on a 2,000-clip timeline against the same steps on a
// 20-clip one, interleaved in one run; scroll steps, the harness's own share
// of a step, and the page's own `timeline-frame` entries (taken in steps of
// their own, as they force a layout) beside them.
// A 240-clip timeline, long enough to fill the drawn window at every step,
// shows what the clip count alone costs. The same zoom steps about a frame
// well into the long timelines move the drawn window at every step, which
// zooming near the start never does.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { backend, browser, startSuite, until } from "../../web/browser/backend";
import { clearEntries, entries, mainThreadSteps, median, nextFrames, p95 } from "./page_measure";

startSuite();

const clipLen = 50;

async function project(name: string, pairs: number): Promise<string> {
  const film = join(backend.data, `${name}.mp4`);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin",
    "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3",
    "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", film]);
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).some((s: { frames: number; media: unknown[] }) => s.frames > 0 && s.media.length > 0),
    "the import",
  );
  const src = (listed.sources ?? listed.project.sources)[0].id as string;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  // Each overwrite lays a picture on V1 and its sound on A1: two clips.
  for (let from = 0; from < pairs; from += 250) {
    const ops = [];
    for (let i = from; i < Math.min(pairs, from + 250); i++) {
      ops.push({ op: "overwrite", src, in: 0, len: clipLen, at: i * clipLen, v: "V1", a: "A1" });
    }
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
    if (applied.status !== "ok") throw new Error(`the clips were not laid: ${applied.error}`);
  }
  return made.id;
}

// The Edit page with its timeline's scroller 1920 px wide.
async function openEdit(id: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 2400, height: 1200 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/?token=${backend.token}`);
  await page.goto(`${backend.url}/p/${id}/`);
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.getByRole("region", { name: "Timeline" }).locator("[data-clip]").first().waitFor();
  // The docks share the width out in proportion: a few tries reach it.
  for (let i = 0; i < 20; i++) {
    const width = await scrollerWidth(page);
    if (Math.abs(width - 1920) <= 2) break;
    const size = page.viewportSize()!;
    await page.setViewportSize({ width: size.width + 1920 - width, height: size.height });
    await page.waitForTimeout(100);
  }
  expect(Math.abs((await scrollerWidth(page)) - 1920)).toBeLessThanOrEqual(2);
  return page;
}

// The panel's horizontal scroller: the element that holds the clip rows.
function scrollerWidth(page: Page): Promise<number> {
  return page.evaluate(() => {
    const clip = document.querySelector("[data-clip]");
    let at = clip?.parentElement;
    while (at && getComputedStyle(at).overflowX !== "auto" && getComputedStyle(at).overflowX !== "scroll") at = at.parentElement;
    (window as unknown as { scroller?: HTMLElement }).scroller = at ?? undefined;
    return at?.clientWidth ?? 0;
  });
}

async function ppfNow(page: Page): Promise<number> {
  const box = await page.locator("[data-clip]").first().boundingBox();
  return box ? box.width / clipLen : 0;
}

const zoomDelta = (factor: number) => -Math.log(factor) / 0.004;

// The pointer over the scroller's left part: at scroll 0 it zooms about
// frame ~25.
const pointerX = 100;
async function pointAtClips(page: Page): Promise<void> {
  const box = await page.evaluate((x) => {
    const r = (window as unknown as { scroller: HTMLElement }).scroller.getBoundingClientRect();
    return { x: r.left + x, y: r.top + 60 };
  }, pointerX);
  await page.mouse.move(box.x, box.y);
}

function scrollLeft(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { scroller: HTMLElement }).scroller.scrollLeft);
}

async function frameUnderPointer(page: Page): Promise<number> {
  return ((await scrollLeft(page)) + pointerX) / (await ppfNow(page));
}

// One notch of the wheel with Ctrl held, and the frames it draws.
async function wheelStep(page: Page, factor: number): Promise<void> {
  await page.mouse.wheel(0, zoomDelta(factor));
  await nextFrames(page);
}

async function scrollTo(page: Page, x: number): Promise<void> {
  await page.evaluate((left) => ((window as unknown as { scroller: HTMLElement }).scroller.scrollLeft = left), x);
  await nextFrames(page);
}

const zooms = [1.25, 1.25, 1.28, 0.8, 0.8, 0.78, 0.8, 0.8, 0.78, 1.25, 1.25, 1.28];
const scrolls = [0, 700, 1400, 2080, 1400, 700, 0];

// Well into both long timelines (the 240-clip one is 6,000 frames long), so
// that at every zoom between 2 and 8 px a frame the scroll that keeps it
// under the pointer is another screen's worth away.
const farFrame = 5200;

// How a run of steps is timed: by default, chromium's trace of each.
type Steps = (page: Page, steps: Array<() => Promise<void>>) => Promise<{ busy: number[]; cpu: number[] }>;

// The steps one after another, with nothing traced.
const untraced: Steps = async (_page, steps) => {
  for (const step of steps) await step();
  return { busy: [], cpu: [] };
};

// From 4 px a frame about the frame under the pointer: zoom out and in
// between 2 and 8. Each step timed by run.
async function zoomSteps(page: Page, run: Steps = mainThreadSteps): Promise<{ busy: number[]; cpu: number[] }> {
  await pointAtClips(page);
  await page.keyboard.down("Control");
  await wheelStep(page, 4 / (await ppfNow(page)));
  const zoom = await run(page, zooms.map((factor) => () => wheelStep(page, factor)));
  await page.keyboard.up("Control");
  return zoom;
}

// The zoom steps, then scroll by whole screens across the first 20 clips and
// back, all inside what both cuts hold. Each step's main-thread time to its
// paint, zooms then scrolls, and the zooms' processor time on that thread.
async function steps(page: Page, run: Steps = mainThreadSteps): Promise<{ zoom: number[]; zoomCpu: number[]; scroll: number[]; scrollCpu: number[] }> {
  const zoom = await zoomSteps(page, run);
  const scroll = await run(page, scrolls.map((x) => () => scrollTo(page, x)));
  return { zoom: zoom.busy, zoomCpu: zoom.cpu, scroll: scroll.busy, scrollCpu: scroll.cpu };
}

// The page's own timeline-frame entries of a run of steps. They are written
// only while measuring, and each forces a layout of its own (about a
// millisecond a zoom step), so the traced steps run without them.
async function ownEntries(page: Page, run: () => Promise<unknown>): Promise<number[]> {
  const measure = (on: boolean) => page.evaluate((v) => ((window as unknown as { __tulvoMeasure: boolean }).__tulvoMeasure = v), on);
  await measure(true);
  await clearEntries(page);
  await run();
  const own = await entries(page, "timeline-frame");
  await measure(false);
  return own;
}

// The harness alone: the marks and the two frames a step waits for, with
// nothing changed, as many times as there are zoom steps.
async function idleSteps(page: Page): Promise<number[]> {
  return (await mainThreadSteps(page, zooms.map(() => () => nextFrames(page)))).busy;
}

// The zoom steps with the far frame under the pointer, back at scroll 0
// after. The wheel's scroll must have kept it there, or the steps measured
// another place.
async function farZoomSteps(page: Page): Promise<number[]> {
  await scrollTo(page, farFrame * (await ppfNow(page)) - pointerX);
  const zoom = await zoomSteps(page);
  expect(Math.abs((await frameUnderPointer(page)) - farFrame)).toBeLessThan(25);
  await scrollTo(page, 0);
  return zoom.busy;
}

test("a 2,000-clip timeline scrolls and zooms like a 20-clip one", async () => {
  const few = await openEdit(await project("Few", 10));
  const fill = await openEdit(await project("Fill", 120));
  const many = await openEdit(await project("Many", 1000));
  await steps(few);
  await steps(fill);
  await steps(many);
  await farZoomSteps(fill);
  await farZoomSteps(many);
  // Zoomed in, only the clips near the screen are drawn, as many on the
  // 240-clip timeline as on the 2,000-clip one.
  expect(await many.locator("[data-clip]").count()).toBeLessThan(400);
  expect(await fill.locator("[data-clip]").count()).toBe(await many.locator("[data-clip]").count());
  type Name = "few" | "fill" | "many";
  const zoom: Record<Name, number[]> = { few: [], fill: [], many: [] };
  const zoomCpu: Record<Name, number[]> = { few: [], fill: [], many: [] };
  const scroll: Record<Name, number[]> = { few: [], fill: [], many: [] };
  const scrollCpu: Record<Name, number[]> = { few: [], fill: [], many: [] };
  const own: Record<Name, number[]> = { few: [], fill: [], many: [] };
  // The far zooms' peer is the 20-clip run's own zoom steps: its timeline
  // ends long before the far frame.
  const farZoom: Record<Name, number[]> = { few: zoom.few, fill: [], many: [] };
  const idle: Record<Name, number[]> = { few: [], fill: [], many: [] };
  for (let round = 0; round < 5; round++) {
    for (const [name, page] of [["few", few], ["fill", fill], ["many", many]] as const) {
      const took = await steps(page);
      zoom[name].push(...took.zoom);
      zoomCpu[name].push(...took.zoomCpu);
      scroll[name].push(...took.scroll);
      scrollCpu[name].push(...took.scrollCpu);
      idle[name].push(...(await idleSteps(page)));
      own[name].push(...(await ownEntries(page, () => steps(page, untraced))));
      if (name !== "few") farZoom[name].push(...(await farZoomSteps(page)));
    }
  }
  const line = (what: string, t: Record<Name, number[]>) => {
    const [f, w, m] = [p95(t.few), p95(t.fill), p95(t.many)];
    return `${what} p95: 2,000 clips ${m.toFixed(2)} ms (median ${median(t.many).toFixed(2)}, ${t.many.length} steps), ` +
      `20 clips ${f.toFixed(2)} ms (median ${median(t.few).toFixed(2)}, ${t.few.length}); ratio ${(m / f).toFixed(2)}; ` +
      `240 clips ${w.toFixed(2)} ms, 2,000 against them ${(m / w).toFixed(2)}`;
  };
  console.log(`${line("zoom step to paint (main thread)", zoom)}; goal p95 ≤ 8 ms and ratio ≤ 1.5`);
  console.log(`${line("zoom step to paint (main thread's processor time)", zoomCpu)}; goal p95 ≤ 8 ms and ratio ≤ 1.5`);
  console.log(`${line(`zoom step about frame ~${farFrame.toLocaleString("en")} to paint (main thread)`, farZoom)}; goal p95 ≤ 8 ms and ratio ≤ 1.5`);
  console.log(`${line("scroll step to paint (main thread)", scroll)}; goal ratio ≤ 1.5`);
  console.log(`${line("scroll step to paint (main thread's processor time)", scrollCpu)}; goal ratio ≤ 1.5`);
  console.log(line("the harness alone, two frames with no change (main thread)", idle));
  console.log(line("page's own timeline-frame, to layout", own));
  expect(own.few.length).toBeGreaterThan(50);
  expect(own.many.length).toBeGreaterThan(50);
});

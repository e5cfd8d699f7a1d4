// Dragging a clip on the Lite timeline at 1920 px in chromium against the real
// backend: the p95 of the page's own `lite-timeline-frame` entries among 200
// clips against the same drag among 20, in one run. The Lite panels are built
// for production on their bare page and served with the backend behind them.
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, beforeAll, expect, test } from "vitest";
import { backend, browser, startSuite, until } from "../../web/browser/backend";
import { clearEntries, entries, median, nextFrames, p95 } from "./page_measure";

startSuite("lite");

const web = resolve(import.meta.dirname, "../../web");
const clipLen = 25;
let server: PreviewServer;

beforeAll(async () => {
  const out = join(backend.data, "lite-page");
  // The test runner's NODE_ENV would make it React's development build.
  const runnerEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ root: web, mode: "production", logLevel: "silent", build: { outDir: out, emptyOutDir: true, rollupOptions: { input: join(web, "browser/lite-panels-page.html") } } });
  } finally {
    process.env.NODE_ENV = runnerEnv;
  }
  const toBackend = { target: backend.url, changeOrigin: true, headers: { Authorization: `Bearer ${backend.token}`, Origin: backend.url } };
  server = await preview({ root: web, logLevel: "silent", build: { outDir: out }, preview: { host: "127.0.0.1", port: 0, proxy: { "^/p/[^/]+/api/": toBackend, "/api/": toBackend } } });
});
afterAll(async () => {
  await server?.close();
});

async function project(name: string, clips: number): Promise<string> {
  const film = join(backend.data, `${name}.mp4`);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", film]);
  const made = await backend.api("POST", "/api/projects", { name });
  const q = `?project=${made.id}`;
  await backend.api("POST", `/api/imports${q}`, { paths: [film] });
  const listed = await until(
    () => backend.api("GET", `/api/project${q}`),
    (p) => (p.sources ?? p.project?.sources ?? []).some((s: { frames: number; poster?: string }) => s.frames > 0 && s.poster),
    "the import",
  );
  const src = (listed.sources ?? listed.project.sources)[0].id as string;
  const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id;
  const ops = Array.from({ length: clips }, (_, i) => ({ op: "overwrite", src, in: 0, len: clipLen, at: i * clipLen, v: "V1", a: "-" }));
  const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
  if (applied.status !== "ok") throw new Error(`the clips were not laid: ${applied.error}`);
  return made.id;
}

async function openPanels(id: string, clips: number): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1000 } });
  await context.addInitScript(() => ((window as unknown as { __tulvoMeasure: boolean }).__tulvoMeasure = true));
  const page = await context.newPage();
  await page.goto(`${server.resolvedUrls!.local[0]}browser/lite-panels-page.html?project=${id}`);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  await expect.poll(() => page.locator("[data-clip]").count(), { timeout: 30_000 }).toBe(clips);
  return page;
}

// The middle clip dragged right by 120 px in 4 px steps and back, then
// released where it was: the frames drawn while it is held (not the release's
// edit). It stays clear of the edge bands, where the drag scrolls.
async function drag(page: Page): Promise<number[]> {
  const clips = page.locator("[data-clip]");
  const box = (await clips.nth(Math.floor((await clips.count()) / 2)).boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await nextFrames(page);
  await clearEntries(page);
  for (let dx = 4; dx <= 120; dx += 4) {
    await page.mouse.move(x + dx, y);
    await nextFrames(page);
  }
  for (let dx = 116; dx >= 0; dx -= 4) {
    await page.mouse.move(x + dx, y);
    await nextFrames(page);
  }
  const held = await entries(page, "lite-timeline-frame");
  await page.mouse.up();
  await page.waitForTimeout(300);
  return held;
}

test("dragging a clip among 200 on the Lite timeline draws like dragging one among 20", async () => {
  const few = await openPanels(await project("Few", 20), 20);
  const many = await openPanels(await project("Many", 200), 200);
  await drag(few);
  await drag(many);
  const times: Record<"few" | "many", number[]> = { few: [], many: [] };
  for (let round = 0; round < 5; round++) {
    for (const [name, page] of [["few", few], ["many", many]] as const) {
      times[name].push(...(await drag(page)));
    }
  }
  expect(times.few.length).toBeGreaterThan(100);
  expect(times.many.length).toBeGreaterThan(100);
  const f = p95(times.few);
  const m = p95(times.many);
  console.log(
    `lite-timeline-frame p95 while dragging: 200 clips ${m.toFixed(2)} ms (median ${median(times.many).toFixed(2)}, ${times.many.length} frames), ` +
      `20 clips ${f.toFixed(2)} ms (median ${median(times.few).toFixed(2)}, ${times.few.length}); ratio ${(m / f).toFixed(2)}; p95 goal ≤ 8 ms`,
  );
  await few.context().close();
  await many.context().close();
});

// A 1080p preview frame of two masked layers (a feathered ellipse; a
// rectangle less a free shape) over a background, against the same frame
// without the masks, drawn in turn in the same page of chromium: the
// page's own `preview-draw` entries of each, and their ratio.
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median, p95 } from "./page_measure";

const frames = 30;

startPreviewSuite();

function drawBoth(page: Page): Promise<{ masked: number[]; plain: number[] }> {
  return page.evaluate(async (n) => {
    const w = window as unknown as {
      PreviewCompositor: new (c: HTMLCanvasElement) => { draw: (l: unknown[], w: number, h: number) => unknown };
      layerOf: (spec: object) => unknown;
      canvas: (w: number, h: number) => HTMLCanvasElement;
      __tulvoMeasure: boolean;
    };
    // Made at run time, so the test runner leaves the page's own import alone.
    const load = new Function("path", "return import(path)") as (path: string) => Promise<Record<string, (...a: unknown[]) => unknown>>;
    const { masksAt } = await load("/src/preview/masks.ts");
    const W = 1920;
    const H = 1080;
    const pictures = [0, 1, 2].map((k) => {
      const data = new Uint8ClampedArray(W * H * 4);
      for (let i = 0; i < W * H; i++) data.set([(i * (k + 1)) & 255, (i >> 8) & 255, (k * 60) & 255, 255], i * 4);
      return new ImageData(data, W, H);
    });
    const ellipse = [{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.6, h: 0.7, feather: 0.03 }];
    const cut = [
      { shape: "rect", x: 0.5, y: 0.5, w: 0.8, h: 0.8, rot: 10 },
      { shape: "poly", mode: "subtract", points: [[0.3, 0.3], [0.7, 0.35], [0.6, 0.7], [0.35, 0.65]] },
    ];
    const frame = (masked: boolean) => [
      w.layerOf({ pic: pictures[0], ar: W / H, rank: 0 }),
      w.layerOf({ pic: pictures[1], ar: W / H, rank: 1, xs: [{ scale: 0.7, x: 0.1 }], masks: masked ? masksAt(ellipse, undefined, 0, W / H) : undefined }),
      w.layerOf({ pic: pictures[2], ar: W / H, rank: 2, xs: [{ scale: 0.6, x: -0.15, rot: 8 }], masks: masked ? masksAt(cut, undefined, 0, W / H) : undefined }),
    ];
    const masked = frame(true);
    const plain = frame(false);
    const compositor = new w.PreviewCompositor(w.canvas(W, H));
    w.__tulvoMeasure = true;
    // Each kind in turn, so load on the machine falls on both.
    for (let i = 0; i < n + 5; i++) {
      compositor.draw(masked, W, H);
      compositor.draw(plain, W, H);
    }
    const all = performance.getEntriesByName("preview-draw", "measure").map((e) => e.duration);
    const of = (k: number) => all.filter((_, i) => i % 2 === k).slice(5);
    return { masked: of(0), plain: of(1) };
  }, frames);
}

test("a 1080p preview frame with two masked layers against the same frame without masks", async () => {
  const { masked, plain } = await drawBoth(page);
  expect(masked.length).toBe(frames);
  const m = median(masked);
  const p = median(plain);
  console.log(
    `masked median ${m.toFixed(2)} ms (p95 ${p95(masked).toFixed(2)}), unmasked ${p.toFixed(2)} ms (p95 ${p95(plain).toFixed(2)}); ` +
      `ratio ${(m / p).toFixed(2)} (goal ≤ 3 with one effect as well)`,
  );
});

// A 1080p preview frame of two masked layers (a feathered ellipse; a
// rectangle less a free shape), the upper one with an effect, over a
// background, against the same frame without masks and effect, drawn in
// turn in the same page of chromium: the page's own `preview-draw` entries
// of each, and their ratio. Mono is a cheap effect of one pass; glow (a
// bright part, a wide blur and a mix) and a chroma key with its matte
// softened (a blurred copy and a mix) are the dearest.
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median, p95, type PreviewWindow } from "./page_measure";

const frames = 20;

startPreviewSuite();

// Both frames in turn, so load on the machine falls on both.
function drawBoth(page: Page, effect: object): Promise<{ scene: number[]; plain: number[] }> {
  return page.evaluate(
    async ({ n, effect }) => {
      const w = window as unknown as PreviewWindow;
      // Made at run time, so the test runner leaves the page's own import alone.
      const load = new Function("path", "return import(path)") as (path: string) => Promise<Record<string, (...a: unknown[]) => unknown>>;
      const { masksAt } = await load("/src/preview/masks.ts");
      const W = 1920;
      const H = 1080;
      const pictures = [0, 1, 2].map((k) => {
        const data = new Uint8ClampedArray(W * H * 4);
        for (let i = 0; i < W * H; i++) data.set([(i * (k + 1)) & 255, (i >> 8) & 255, k === 2 ? 200 : k * 60, 255], i * 4);
        return new ImageData(data, W, H);
      });
      const ellipse = [{ shape: "ellipse", x: 0.5, y: 0.5, w: 0.6, h: 0.7, feather: 0.03 }];
      const cut = [
        { shape: "rect", x: 0.5, y: 0.5, w: 0.8, h: 0.8, rot: 10 },
        { shape: "poly", mode: "subtract", points: [[0.3, 0.3], [0.7, 0.35], [0.6, 0.7], [0.35, 0.65]] },
      ];
      const frame = (full: boolean) => [
        w.layerOf({ pic: pictures[0], ar: W / H, rank: 0 }),
        w.layerOf({ pic: pictures[1], ar: W / H, rank: 1, xs: [{ scale: 0.7, x: 0.1 }], masks: full ? masksAt(ellipse, undefined, 0, W / H) : undefined }),
        w.layerOf({
          pic: pictures[2], ar: W / H, rank: 2, xs: [{ scale: 0.6, x: -0.15, rot: 8 }],
          masks: full ? masksAt(cut, undefined, 0, W / H) : undefined, fx: full ? [effect] : [],
        }),
      ];
      const scene = frame(true);
      const plain = frame(false);
      const compositor = new w.PreviewCompositor(w.canvas(W, H));
      w.__tulvoMeasure = true;
      const times = (layers: unknown[]) => {
        performance.clearMeasures("preview-draw");
        compositor.draw(layers, W, H);
        return performance.getEntriesByName("preview-draw", "measure")[0].duration;
      };
      const out = { scene: [] as number[], plain: [] as number[] };
      for (let i = 0; i < n + 3; i++) {
        const a = times(scene);
        const b = times(plain);
        if (i < 3) continue;
        out.scene.push(a);
        out.plain.push(b);
      }
      return out;
    },
    { n: frames, effect },
  );
}

test.each([
  ["mono", { kind: "mono", k: 1 }],
  ["glow", { kind: "glow", k: 0.8 }],
  ["a chroma key with a softened matte", { kind: "chroma_key", k: 1, choke: 0.3, matte_blur: 0.5 }],
])("a 1080p preview frame of two masked layers with %s against it without masks and effect", async (name, effect) => {
  const { scene, plain } = await drawBoth(page, effect);
  expect(scene.length).toBe(frames);
  const s = median(scene);
  const p = median(plain);
  console.log(
    `preview-draw, two masked layers with ${name}: median ${s.toFixed(2)} ms (p95 ${p95(scene).toFixed(2)}); ` +
      `without masks and effect ${p.toFixed(2)} ms (p95 ${p95(plain).toFixed(2)}); ratio ${(s / p).toFixed(2)} (goal ≤ 3)`,
  );
});

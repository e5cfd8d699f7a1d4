// A 1080p preview frame of two picture layers, the upper one with an effect,
// in chromium: the page's own `preview-draw` entries against the same frame
// without the effect, drawn in turn in the same page. Mono takes one pass of
// its own; glow (a bright pass, a wide blur and a mix) and a chroma key with
// its matte softened (a copy, a blur and a mix) are the dearest.
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median, p95, type PreviewWindow } from "./page_measure";

const frames = 40;

startPreviewSuite();

// Frames with and without the effect in turn, so load on the machine falls on both.
function drawBoth(page: Page, effect: object): Promise<{ plain: number[]; fx: number[] }> {
  return page.evaluate(
    ({ n, effect }) => {
      const w = window as unknown as PreviewWindow;
      const W = 1920;
      const H = 1080;
      const pictures = [0, 1].map((k) => {
        const data = new Uint8ClampedArray(W * H * 4);
        for (let i = 0; i < W * H; i++) data.set([(i * (k + 1)) & 255, (i >> 8) & 255, k ? 200 : 60, 255], i * 4);
        return new ImageData(data, W, H);
      });
      const under = w.layerOf({ pic: pictures[0], ar: W / H, rank: 0 });
      const over = { pic: pictures[1], ar: W / H, rank: 1, xs: [{ scale: 0.7, x: 0.1, opacity: 1 }] };
      const plain = [under, w.layerOf(over)];
      const withFx = [under, w.layerOf({ ...over, fx: [effect] })];
      const compositor = new w.PreviewCompositor(w.canvas(W, H));
      w.__tulvoMeasure = true;
      const times = (layers: unknown[]) => {
        performance.clearMeasures("preview-draw");
        compositor.draw(layers, W, H);
        return performance.getEntriesByName("preview-draw", "measure")[0].duration;
      };
      const out = { plain: [] as number[], fx: [] as number[] };
      for (let i = 0; i < n + 5; i++) {
        const a = times(plain);
        const b = times(withFx);
        if (i < 5) continue;
        out.plain.push(a);
        out.fx.push(b);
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
])("a two-layer 1080p preview frame with %s against the same frame without it", async (name, effect) => {
  const { plain, fx } = await drawBoth(page, effect);
  expect(fx.length).toBe(frames);
  const a = median(plain);
  const b = median(fx);
  console.log(
    `preview-draw with ${name}: median ${b.toFixed(2)} ms (p95 ${p95(fx).toFixed(2)}), without ${a.toFixed(2)} ms ` +
      `(p95 ${p95(plain).toFixed(2)}); ratio ${(b / a).toFixed(2)} (goal with two masked layers too: ≤ 3)`,
  );
});

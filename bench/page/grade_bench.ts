// One 1080p layer drawn with a curve, a 33³ LUT and three grading nodes
// against the same layer ungraded, in chromium (SwiftShader here, so the
// ratio is the figure to read), the two in turns: the medians of five
// rounds. Goal: the graded frame costs at most 3 times the ungraded one.
import { test } from "vitest";
import { page, startPreviewSuite } from "../../web/browser/preview-suite";
import { median, rounds } from "./page_measure";

// A 33³ LUT that warms the picture a little.
function lut(): Buffer {
  const n = 33;
  const data = new Float32Array(n * n * n * 3);
  let k = 0;
  for (let b = 0; b < n; b++) for (let g = 0; g < n; g++) for (let r = 0; r < n; r++) {
    data.set([Math.min(1, (r / 32) * 1.05), g / 32, (b / 32) * 0.95], k);
    k += 3;
  }
  return Buffer.from(data.buffer);
}

startPreviewSuite(async (p) => {
  const body = lut();
  await p.route("**/api/lut?*", (route) => route.fulfill({ status: 200, headers: { "X-Size": "33" }, body }));
});

test("a 1080p layer with a curve, a LUT and three nodes against the same layer ungraded", async () => {
  const ms = await page.evaluate(async (rounds) => {
    const w = window as unknown as Record<string, any>;
    const picture = document.createElement("canvas");
    picture.width = 1920;
    picture.height = 1080;
    const g = picture.getContext("2d")!;
    const ramp = g.createLinearGradient(0, 0, 1920, 1080);
    ramp.addColorStop(0, "#203040");
    ramp.addColorStop(0.5, "#c08060");
    ramp.addColorStop(1, "#40a0e0");
    g.fillStyle = ramp;
    g.fillRect(0, 0, 1920, 1080);
    const c = new w.PreviewCompositor(w.canvas(1920, 1080));
    const grade = { exposure: 0.2, curves: { m: [[0, 0.05], [0.5, 0.55], [1, 0.95]] }, lut: "warm.cube", lut_mix: 0.8 };
    const secs = [
      { grade: { saturation: 0.2 }, invert: false, mode: 0, mix: 1 },
      { grade: { temp: 0.3 }, key: { hue: 20, hue_width: 40 }, invert: false, mode: 1, mix: 1 },
      { grade: { lift: [0, 0, 0.05] }, key: { luma_lo: 0.2, luma_hi: 0.6 }, invert: false, mode: 2, mix: 0.7 },
    ];
    const plain = [w.layerOf({ pic: picture, ar: 16 / 9 })];
    const graded = [w.layerOf({ pic: picture, ar: 16 / 9, grade, secs })];
    let arrived = () => undefined as void;
    const ready = new Promise<void>((done) => (arrived = done));
    c.onReady = () => arrived();
    c.draw(graded, 1920, 1080);
    await ready;
    const time = (layers: unknown[]) => {
      const runs = 6;
      c.draw(layers, 1920, 1080);
      w.pixel(c, 0, 0);
      const t0 = performance.now();
      for (let i = 0; i < runs; i++) {
        c.draw(layers, 1920, 1080);
        w.pixel(c, 0, 0);
      }
      return (performance.now() - t0) / runs;
    };
    // The two in turns, the first of each round alternating.
    const plainMs: number[] = [];
    const gradedMs: number[] = [];
    for (let round = 0; round < rounds; round++) {
      if (round % 2 === 0) gradedMs.push(time(graded));
      plainMs.push(time(plain));
      if (round % 2 === 1) gradedMs.push(time(graded));
    }
    c.destroy();
    return { plainMs, gradedMs };
  }, rounds);
  const plain = median(ms.plainMs);
  const graded = median(ms.gradedMs);
  const ratio = graded / plain;
  console.log(`ungraded ${plain.toFixed(1)} ms, graded ${graded.toFixed(1)} ms a frame: ${ratio.toFixed(2)}× (goal ≤ 3×)`);
});

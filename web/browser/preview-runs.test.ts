// Layers drawn together in one pass against the same layers each through
// its own passes, in chromium: the two canvases agree within 2/255 at every
// pixel, for every blend mode and way of placing a picture, for runs broken
// by layers that need buffers of their own and by a run's limits.
import { describe, expect, test } from "vitest";
import type { FrameSpec } from "./preview-page";
import { page, startPreviewSuite } from "./preview-suite";

startPreviewSuite();

type Both = { most: number; at: number[]; colours: number; passes: number[]; rects: unknown[] };
type Layers = FrameSpec["layers"];

const drawBoth = (spec: FrameSpec): Promise<Both> =>
  page.evaluate((s) => (window as unknown as { drawBothWays: (s: FrameSpec) => Both }).drawBothWays(s), spec);

// A ramp picture, of another aspect than the frame so the fit leaves room.
const ramp = (blue: number, alpha = 255, fields: Layers[number] = {}): Layers[number] => ({
  picSpec: { ramp: [blue, alpha], w: 48, h: 36 }, ...fields,
});
const base = ramp(40, 255, { xs: [{ scale: 1.4 }] });
const square = (layers: Layers): FrameSpec => ({ canvas: [64, 64], frame: [1, 1], layers, reads: [] });

// Both ways alike; `passes`, when given, is how many passes the run way takes.
async function expectAlike(spec: FrameSpec, passes?: number): Promise<Both> {
  const both = await drawBoth(spec);
  expect(both.most, `largest difference ${both.most} at ${both.at}`).toBeLessThanOrEqual(2);
  expect(both.rects[0]).toEqual(both.rects[1]);
  if (passes !== undefined) expect(both.passes[0]).toBe(passes);
  return both;
}

describe("a run drawn in one pass draws what each layer's own passes draw", () => {
  const modes = ["normal", "multiply", "screen", "overlay", "soft_light", "hard_light", "add", "difference", "darken", "lighten", "glow"];

  test.each(modes)("in %s, at part opacity, over a placed picture", async (blend) => {
    const top = ramp(200, 180, { blend, alpha: 0.7, xs: [{ scale: 0.8, x: 0.1, rot: 12 }] });
    const both = await expectAlike(square([base, top]), 1);
    expect(both.colours).toBeGreaterThan(50);
    expect(both.passes[1]).toBeGreaterThan(1);
  });

  const placings: [string, Layers, number][] = [
    ["faded layers and translucent pictures", [base, ramp(90, 128, { alpha: 0.4 }), ramp(250, 255, { alpha: 3, xs: [{ scale: 0.3 }] })], 1],
    ["a crop", [base, ramp(160, 255, { crop: [0.1, 0.2, 0.8, 0.9], xs: [{ x: -0.1, y: 0.05 }] })], 1],
    ["round corners", [base, ramp(160, 255, { round: 0.3, xs: [{ scale: 0.7, rot: 20 }] })], 1],
    ["tiling", [ramp(160, 255, { tile: true, crop: [0.1, 0, 0.9, 0.8], xs: [{ scale: 0.35, rot: 15 }] })], 1],
    ["a picture turned about the vertical axis", [base, ramp(160, 255, { xs: [{ rot_y: 35, persp: 1 }] })], 1],
    ["pinned corners", [base, ramp(160, 255, { xs: [{ pin: [0.1, 0.2, 0.9, 0, 1, 0.8, 0, 1] }] })], 1],
    ["two motion samples", [base, ramp(160, 255, { xs: [{ x: -0.1 }, { x: 0.1, rot: 5 }] })], 1],
    ["forty motion samples, of which 32 count", [ramp(160, 255, { xs: Array.from({ length: 40 }, (_, j) => ({ x: (j - 20) / 60 })) })], 1],
    ["a turning shutter, whose samples past eight reuse the eighth mapping", [base, ramp(160, 255, { xs: Array.from({ length: 10 }, (_, j) => ({ rot_x: j * 4, x: j / 40 })) })], 1],
    ["a picture holding colour over alpha", [base, { picSpec: { rows: [[0, 255, 120, 255], [128, 0, 0, 255]] }, stacked: true, xs: [{ scale: 0.8 }] }], 1],
    ["a grade by matrix", [base, ramp(160, 200, { grade: { exposure: 0.4, saturation: -0.5, hue: 30 }, xs: [{ scale: 0.8 }] })], 1],
    ["a grade by matrix and wheels on a shutter", [ramp(90, 255, { grade: { contrast: 0.3, lift: [0.05, 0, 0], gamma: [0, 0.2, 0], gain: [0, 0, 0.2] }, xs: [{ x: -0.05 }, { x: 0.05 }] })], 1],
    ["a missing picture and a layer at alpha 0 left out", [base, { alpha: 1 }, ramp(10, 255, { alpha: 0 }), ramp(200, 255, { xs: [{ scale: 0.5 }] })], 1],
  ];

  test.each(placings)("with %s", async (_, layers, passes) => {
    await expectAlike(square(layers), passes);
  });

  test("a frame of 2:1 in a square canvas, letterboxed, and an empty one", async () => {
    const wide = await expectAlike({ canvas: [64, 64], frame: [2, 1], layers: [base, ramp(160, 255, { xs: [{ scale: 0.6 }] })], reads: [] }, 1);
    expect(wide.rects[0]).toEqual({ x: 0, y: 16, w: 64, h: 32 });
    await expectAlike({ canvas: [64, 48], frame: [1, 2], layers: [], reads: [] }, 1);
  });
});

describe("runs are broken and the frame stays as it is", () => {
  const spin = (blue: number, k: number) => ramp(blue, 220, { blend: k % 2 ? "screen" : "multiply", alpha: 0.8, xs: [{ scale: 0.9 - k * 0.05, rot: k * 9 }] });

  test("by a fill, an adjustment layer, a matted layer and a curve between layers drawn together", async () => {
    const layers: Layers = [
      base,
      spin(60, 1),
      ramp(120, 255, { fill: 0.3, xs: [{ scale: 0.5 }] }),
      spin(180, 2),
      { under: true, ar: 1, crop: [0.5, 0, 1, 1], blend: "difference" },
      spin(220, 3),
      { ...ramp(90, 255), matte: "luma", matteSpec: { picSpec: { rows: [[255, 255, 255, 255], [0, 0, 0, 255]] } } },
      spin(30, 4),
      ramp(70, 255, { grade: { curves: { m: [[0, 0.1], [0.5, 0.7], [1, 0.9]] } }, xs: [{ scale: 0.6 }] }),
      spin(140, 5),
    ];
    const both = await expectAlike(square(layers));
    expect(both.passes[0]).toBeLessThan(both.passes[1]);
    // A letterboxed frame whose last layer takes its own passes ends through the canvas pass.
    await expectAlike({ canvas: [64, 64], frame: [2, 1], layers: [base, spin(60, 1), ramp(120, 255, { fill: 0.3 })], reads: [] });
  });

  test("a layer drawn by its own passes is mixed by the run pass above it, with no pass of its own to mix it", async () => {
    const curved = ramp(70, 200, { grade: { curves: { m: [[0, 0.1], [0.5, 0.7], [1, 0.9]] } }, blend: "overlay", alpha: 0.8 });
    // Placing it, then the run holding it and the layer above it.
    await expectAlike(square([curved, spin(140, 1)]), 2);
    await expectAlike(square([base, curved]), 3);
  });

  test.each([
    ["nine layers, one more than a run holds", Array.from({ length: 9 }, (_, k) => spin(k * 25, k)), 2],
    ["shutters of 20 samples each, past a run's 32", [0, 1].map((k) => ramp(k * 200, 200, { xs: Array.from({ length: 20 }, (_, j) => ({ x: (j - k * 10) / 50 })) })), 2],
    ["turning shutters of five each, past a run's eight mappings", [0, 1].map((k) => ramp(k * 200, 200, { xs: Array.from({ length: 5 }, (_, j) => ({ rot_y: 10 + j * 5 + k * 20, persp: 1 })) })), 2],
  ] as [string, Layers, number][])("by %s", async (_, layers, passes) => {
    await expectAlike(square(layers), passes);
  });
});

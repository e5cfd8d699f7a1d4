// Layers drawn together in one pass against the same layers each through
// its own passes, in chromium: the two canvases agree within 2/255 at every
// pixel, for every blend mode and way of placing a picture, for runs broken
// by layers that need buffers of their own and by a run's limits.
import { describe, expect, test } from "vitest";
import type { FrameSpec } from "./preview-page";
import { page, startPreviewSuite } from "./preview-suite";

// LUTs of five points a side, red fastest: one that bends each channel, one
// that swaps them, one that reaches past 0..1.
function lut(f: (r: number, g: number, b: number) => number[]): Buffer {
  const data: number[] = [];
  for (let b = 0; b < 5; b++) for (let g = 0; g < 5; g++) for (let r = 0; r < 5; r++) data.push(...f(r / 4, g / 4, b / 4));
  return Buffer.from(new Float32Array(data).buffer);
}
const luts: Record<string, Buffer> = {
  "bend.cube": lut((r, g, b) => [r ** 0.7, g * g, 0.2 + b * 0.6]),
  "swap.cube": lut((r, g, b) => [b, r, g]),
  "over.cube": lut((r, g, b) => [r * 1.4, g, b - 0.2]),
};

startPreviewSuite(async (p) => {
  await p.route("**/api/lut?*", (route) => {
    const body = luts[new URL(route.request().url()).searchParams.get("name") ?? ""];
    if (!body) return route.fulfill({ status: 404, contentType: "application/json", body: JSON.stringify({ error: "no such LUT" }) });
    return route.fulfill({ status: 200, headers: { "Content-Type": "application/octet-stream", "X-Size": "5" }, body });
  });
});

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
    const filled = ramp(70, 200, { fill: 0.3, blend: "overlay", alpha: 0.8 });
    // Its fill's placing, blur, dimming and the picture's placing, then the run holding it and the layer above it.
    await expectAlike(square([filled, spin(140, 1)]), 6);
    await expectAlike(square([base, filled]), 7);
  });

  test.each([
    ["nine layers, one more than a run holds", Array.from({ length: 9 }, (_, k) => spin(k * 25, k)), 2],
    ["shutters of 20 samples each, past a run's 32", [0, 1].map((k) => ramp(k * 200, 200, { xs: Array.from({ length: 20 }, (_, j) => ({ x: (j - k * 10) / 50 })) })), 2],
    ["turning shutters of five each, past a run's eight mappings", [0, 1].map((k) => ramp(k * 200, 200, { xs: Array.from({ length: 5 }, (_, j) => ({ rot_y: 10 + j * 5 + k * 20, persp: 1 })) })), 2],
  ] as [string, Layers, number][])("by %s", async (_, layers, passes) => {
    await expectAlike(square(layers), passes);
  });
});

describe("a graded layer is drawn in the run's pass as its grade's and nodes' own passes draw it", () => {
  const curves = { m: [[0, 0.1], [0.5, 0.7], [1, 0.9]], r: [[0, 0], [0.4, 0.6], [1, 1]] };
  const warm = { temp: 0.4, exposure: 0.2 };
  const grey = { saturation: -0.8, curves: { b: [[0, 0.2], [1, 0.7]] } };
  const dark = { exposure: -0.6, gamma: [0.2, 0, -0.1], lut: "swap.cube" };
  type Node = { grade: object; key?: object; invert?: boolean; mode: number; mix: number };
  const graded = (grade: object | undefined, secs: Node[] = [], fields: Layers[number] = {}) =>
    ramp(160, 230, { grade, secs: secs.map((n) => ({ invert: false, ...n })) as never, xs: [{ scale: 0.9, rot: 8 }], ...fields });

  const cases: [string, Layers[number]][] = [
    ["curves", graded({ curves })],
    ["wheels alone, on the layer and on a node, with no matrix to apply", graded({ lift: [0, 0, 0.05] }, [{ grade: { gain: [0.1, 0, -0.1] }, mode: 0, mix: 0.7 }])],
    ["a LUT at part mix, after matrix and wheels", graded({ contrast: 0.2, lift: [0, 0.05, 0], lut: "bend.cube", lut_mix: 0.7 })],
    ["a LUT whose values leave 0..1, before a node", graded({ lut: "over.cube" }, [{ grade: grey, mode: 0, mix: 1 }])],
    ["curves and a LUT on a shutter", graded({ curves, lut: "bend.cube" }, [], { xs: [{ x: -0.05 }, { x: 0.05, rot: 4 }] })],
    ["a serial node with curves over a graded layer", graded({ saturation: 0.3 }, [{ grade: grey, mode: 0, mix: 1 }])],
    ["parallel nodes and their running mean", graded(undefined, [{ grade: warm, mode: 0, mix: 1 }, { grade: grey, mode: 1, mix: 0.8 }, { grade: dark, mode: 1, mix: 1 }])],
    ["a layer node over a serial one", graded({ curves }, [{ grade: warm, mode: 0, mix: 1 }, { grade: dark, mode: 2, mix: 0.6 }])],
    ["a node keyed by hue, then a serial group after a parallel one", graded(undefined, [
      { grade: warm, mode: 0, mix: 1 }, { grade: grey, key: { hue: 30, hue_width: 60, soft: 0.05 }, mode: 1, mix: 1 }, { grade: dark, mode: 0, mix: 1 },
      { grade: warm, mode: 1, mix: 1 },
    ])],
    ["keys by saturation and by luma, one inverted", graded({ lut: "bend.cube" }, [
      { grade: warm, key: { sat_lo: 0.4 }, mode: 0, mix: 1 }, { grade: dark, key: { luma_lo: 0.3, luma_hi: 0.6 }, invert: true, mode: 0, mix: 0.5 },
    ])],
    ["an inverted node without a key, which leaves the picture as it is", graded(warm, [{ grade: dark, invert: true, mode: 0, mix: 1 }])],
  ];

  test.each(cases)("with %s, at part opacity over a placed picture", async (_, layer) => {
    const both = await expectAlike(square([base, { ...layer, blend: "screen", alpha: 0.8 }]), 1);
    expect(both.passes[1]).toBeGreaterThan(2);
  });

  test("a layer with more grades than a run holds takes its own passes, mixed by the run above it", async () => {
    const many = graded(warm, Array.from({ length: 8 }, (_, j) => ({ grade: j % 2 ? grey : warm, mode: j % 3 === 2 ? 1 : 0, mix: 0.9 })));
    // The run under it, its placing and eight nodes, then the run holding it.
    await expectAlike(square([base, many, ramp(30, 120)]), 11);
  });

  test("a run is broken where its tables run out of texture units", async () => {
    const units = await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2")!;
      return gl.getParameter(gl.MAX_TEXTURE_IMAGE_UNITS) as number;
    });
    // Each layer takes three units, its picture, curve table and LUT, of all
    // but the three the run's background and colour tables hold.
    const layers = Array.from({ length: 8 }, (_, k) => ramp(k * 30, 200, {
      grade: { curves: { m: [[0, 0.05 * k], [1, 1 - 0.05 * k]] }, lut: k % 2 ? "bend.cube" : "swap.cube" }, blend: k % 2 ? "screen" : "normal",
      alpha: 0.7, xs: [{ scale: 0.9 - k * 0.05, rot: k * 9 }],
    }));
    const perRun = Math.min(8, Math.floor((units - 3) / 3));
    await expectAlike(square(layers), Math.ceil(8 / perRun));
  });
});

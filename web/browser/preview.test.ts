// The preview compositor's shaders in chromium (WebGL2 through SwiftShader):
// fixture layers drawn, the canvas read back, and each pixel checked against
// a reference written here in JS, within 2/255.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, test } from "vitest";
import type { FrameSpec } from "./preview-page";
import { page, startPreviewSuite, web } from "./preview-suite";

const vectors = JSON.parse(readFileSync(resolve(web, "../internal/engine/testdata/eval/vectors.json"), "utf8"));

startPreviewSuite();

type Drawn = { rect: { x: number; y: number; w: number; h: number }; pixels: number[][]; bw: number; bh: number };
const draw = (spec: FrameSpec): Promise<Drawn> =>
  page.evaluate((s) => (window as unknown as { drawFrame: (s: FrameSpec) => Drawn }).drawFrame(s), spec);

const byte = (v: number) => Math.round(v * 255);
const opaque = (r: number, g: number, b: number) => [byte(r), byte(g), byte(b), 255];

// Each channel within 2/255 of the wanted 0..1 value; alpha is always opaque.
function expectColour(got: number[], want: number[], what: string) {
  want.forEach((v, i) => expect(Math.abs(got[i] - byte(v)), `${what}: channel ${i} is ${got[i]}, want ${byte(v)}`).toBeLessThanOrEqual(2));
  expect(got[3], what).toBe(255);
}

// The blend table in JS: a is the layer, b what lies under it.
function channel(mode: string, a: number, b: number): number {
  switch (mode) {
    case "multiply": return a * b;
    case "screen": return 1 - (1 - a) * (1 - b);
    case "overlay": return b < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case "soft_light": {
      const c = 0.5 - Math.abs(b - 0.5);
      return a > 0.5 ? b + (1 - b) * (2 * a - 1) * c : b - b * (1 - 2 * a) * c;
    }
    case "hard_light": return a < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case "add": return Math.min(1, a + b);
    case "difference": return Math.abs(a - b);
    case "darken": return Math.min(a, b);
    case "lighten": return Math.max(a, b);
    default: return a;
  }
}

const full = (rgba: number[], fields: Partial<FrameSpec["layers"][number]> = {}) => ({ picSpec: { solid: rgba }, ...fields });
const square = (layers: FrameSpec["layers"], reads: [number, number][], size = 64): FrameSpec => ({
  canvas: [size, size], frame: [1, 1], layers, reads,
});

describe("blend modes", () => {
  // Three pairs at once, one a channel: a light layer over a dark picture, the reverse, and two middling values.
  const layer = [0.8, 0.2, 0.6];
  const back = [0.2, 0.8, 0.4];
  const modes = ["normal", "multiply", "screen", "overlay", "soft_light", "hard_light", "add", "difference", "darken", "lighten", "glow"];

  test.each(modes)("%s matches the table on each channel, at full and at half opacity", async (mode) => {
    for (const alpha of [1, 0.5]) {
      const { pixels } = await draw(square([full(opaque(back[0], back[1], back[2])), full(opaque(layer[0], layer[1], layer[2]), { blend: mode, alpha })], [[32, 32]]));
      const want = layer.map((a, i) => back[i] + (channel(mode, a, back[i]) - back[i]) * alpha);
      expectColour(pixels[0], want, `${mode} at ${alpha}`);
    }
  });

  test("0.8 over 0.2 is 0.32 in overlay and 0.68 in hard light", async () => {
    for (const [mode, want] of [["overlay", 0.32], ["hard_light", 0.68]] as const) {
      const { pixels } = await draw(square([full(opaque(0.2, 0.2, 0.2)), full(opaque(0.8, 0.8, 0.8), { blend: mode })], [[32, 32]]));
      expectColour(pixels[0], [want, want, want], mode);
    }
  });

  test("the reference's blend cases draw as it says", async () => {
    for (const c of vectors.blend) {
      const [a, b] = [byte(c.a), byte(c.b)];
      const { pixels } = await draw(square([full([b, b, b, 255]), full([a, a, a, 255], { blend: c.mode, alpha: c.alpha })], [[32, 32]]));
      expectColour(pixels[0], [c.out, c.out, c.out], JSON.stringify(c));
    }
  });

  test("a translucent picture is unpremultiplied before blending, and its own alpha weighs the mix", async () => {
    // 0.8 at half alpha over 0.2 in multiply: 0.2 + (0.16 - 0.2) / 2.
    const { pixels } = await draw(square([full(opaque(0.2, 0.2, 0.2)), full([204, 204, 204, 128], { blend: "multiply" })], [[32, 32]]));
    expectColour(pixels[0], [0.18, 0.18, 0.18], "multiply at alpha 0.5");
  });
});

describe("the frame", () => {
  test("an empty list is opaque black, letterboxed to the frame's aspect", async () => {
    const { pixels, rect } = await draw({ canvas: [100, 100], frame: [16, 9], layers: [], reads: [[0, 0], [50, 50]] });
    expect(rect).toEqual({ x: 0, y: 22, w: 100, h: 56 });
    pixels.forEach((p) => expectColour(p, [0, 0, 0], "black"));
  });

  test("a 2:1 frame in a square canvas is full width, centred, with equal bars above and below", async () => {
    const reads: [number, number][] = [[50, 10], [50, 24], [50, 25], [50, 50], [50, 74], [50, 75], [50, 90]];
    const { pixels, rect } = await draw({ canvas: [100, 100], frame: [2, 1], layers: [full(opaque(1, 1, 1))], reads });
    expect(rect).toEqual({ x: 0, y: 25, w: 100, h: 50 });
    const want = [0, 0, 1, 1, 1, 0, 0];
    pixels.forEach((p, i) => expectColour(p, [want[i], want[i], want[i]], `row ${reads[i][1]}`));
  });

  test("a canvas of 1 x 1 still draws, into buffers of 2 x 2", async () => {
    const { pixels, bw, bh } = await draw({ canvas: [1, 1], frame: [16, 9], layers: [full(opaque(0, 1, 0))], reads: [[0, 0]] });
    expect([bw, bh]).toEqual([2, 2]);
    expectColour(pixels[0], [0, 1, 0], "green");
  });

  test("a layer at alpha 0 is skipped, one above 1 is mixed at 1, one without a picture is left out", async () => {
    const red = opaque(1, 0, 0);
    const cases: [FrameSpec["layers"], number[]][] = [
      [[full(red), full(opaque(0, 0, 1), { alpha: 0 })], [1, 0, 0]],
      [[full(red), full(opaque(0, 0, 1), { alpha: 3 })], [0, 0, 1]],
      [[full(red), { alpha: 1 }], [1, 0, 0]],
      [[full(opaque(0, 0, 1), { alpha: 0.5 })], [0, 0, 0.5]],
    ];
    for (const [layers, want] of cases) expectColour((await draw(square(layers, [[32, 32]]))).pixels[0], want, JSON.stringify(layers.map((l) => l.alpha)));
  });
});

describe("placing", () => {
  const quads = { quads: [opaque(1, 0, 0), opaque(0, 1, 0), opaque(0, 0, 1), opaque(1, 1, 1)] };

  test("a picture lands upright: its top-left quadrant at the frame's top-left", async () => {
    const { pixels } = await draw(square([{ picSpec: quads }], [[16, 16], [48, 16], [48, 48], [16, 48]]));
    [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]].forEach((want, i) => expectColour(pixels[i], want, `quadrant ${i}`));
  });

  test("moved, scaled and turned as its transform says", async () => {
    // Half size, centre moved a quarter right: it spans x 32..64, y 16..48; turned 90°, its red quadrant goes top-right.
    const { pixels } = await draw(square([{ picSpec: quads, xs: [{ x: 0.25, scale: 0.5, rot: 90 }] }], [[16, 32], [56, 24], [40, 24], [40, 40]]));
    [[0, 0, 0], [1, 0, 0], [1, 1, 1], [0, 0, 1]].forEach((want, i) => expectColour(pixels[i], want, `read ${i}`));
  });

  test("a crop cuts the picture where it lies, leaving the rest of the frame black", async () => {
    const { pixels } = await draw(square([{ picSpec: quads, crop: [0.5, 0, 1, 0.75] }], [[16, 16], [48, 16], [48, 40], [48, 56]]));
    [[0, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]].forEach((want, i) => expectColour(pixels[i], want, `read ${i}`));
  });

  test("round corners cut an arc from each corner, and leave the edges' middles", async () => {
    const white = full(opaque(1, 1, 1), { round: 0.25 });
    const { pixels } = await draw(square([white], [[1, 1], [62, 62], [3, 3], [32, 0], [0, 32], [8, 8]]));
    [0, 0, 0, 1, 1, 1].forEach((v, i) => expectColour(pixels[i], [v, v, v], `read ${i}`));
  });

  test("tiling mirrors the cropped picture beyond its edges", async () => {
    // Half size in the middle (16..48), red then blue; beyond each edge the mirror shows the half at that edge,
    // where a repeat would show the other.
    const halves = { halves: [opaque(1, 0, 0), opaque(0, 0, 1)] };
    const { pixels } = await draw(square([{ picSpec: halves, xs: [{ scale: 0.5 }], tile: true }], [[20, 32], [44, 32], [12, 32], [4, 32], [52, 32], [60, 32]]));
    [[1, 0, 0], [0, 0, 1], [1, 0, 0], [1, 0, 0], [0, 0, 1], [0, 0, 1]].forEach((want, i) => expectColour(pixels[i], want, `read ${i}`));
    const plain = await draw(square([{ picSpec: halves, xs: [{ scale: 0.5 }] }], [[12, 32]]));
    expectColour(plain.pixels[0], [0, 0, 0], "untiled");
  });

  test("pinned corners warp the picture into their quad", async () => {
    // The picture squeezed into the right half: its red left half lands on x 32..48, its blue right half on 48..64.
    const halves = { halves: [opaque(1, 0, 0), opaque(0, 0, 1)] };
    const pin = [0.5, 0, 1, 0, 1, 1, 0.5, 1];
    const { pixels } = await draw(square([{ picSpec: halves, xs: [{ pin }] }], [[16, 32], [36, 32], [60, 32]]));
    [[0, 0, 0], [1, 0, 0], [0, 0, 1]].forEach((want, i) => expectColour(pixels[i], want, `read ${i}`));
  });

  test("a picture turned about the vertical axis lands where its corners' mapping puts it", async () => {
    const t = { rot_y: 40, persp: 1 };
    const size = 64;
    const where = await page.evaluate(([t, size]) => {
      const w = window as unknown as Record<string, (...a: unknown[]) => unknown>;
      const corners = w.cornerPoints(t, size, size, size, size) as number[][];
      const m = w.squareToQuad(corners) as number[];
      // A point a fifth in from the picture's left and right edges, halfway down.
      return [0.2, 0.8].map((u) => {
        const z = m[6] * u + m[7] * 0.5 + m[8];
        return [Math.floor((m[0] * u + m[1] * 0.5 + m[2]) / z), Math.floor((m[3] * u + m[4] * 0.5 + m[5]) / z)];
      }).concat([[Math.floor(Math.min(corners[0][0], corners[3][0])) - 2, 32]]);
    }, [t, size] as const);
    const halves = { halves: [opaque(1, 0, 0), opaque(0, 0, 1)] };
    const { pixels } = await draw(square([{ picSpec: halves, xs: [t] }], where as [number, number][]));
    expect(where[2][0]).toBeGreaterThan(2); // the turned picture no longer reaches the left edge
    [[1, 0, 0], [0, 0, 1], [0, 0, 0]].forEach((want, i) => expectColour(pixels[i], want, `read ${i} at ${where[i]}`));
  });

  test("motion samples average, samples past 32 are dropped, and perspective samples past 8 reuse the eighth", async () => {
    const white = opaque(1, 1, 1);
    // Two samples, one over the read and one far off: half the colour.
    const two = await draw(square([full(white, { xs: [{}, { x: 5 }] })], [[32, 32]]));
    expectColour(two.pixels[0], [0.5, 0.5, 0.5], "two samples");
    // 32 samples far off, then 8 over the read: none of those 8 are drawn.
    const forty = await draw(square([full(white, { xs: [...Array(32).fill({ x: 5 }), ...Array(8).fill({})] })], [[32, 32]]));
    expectColour(forty.pixels[0], [0, 0, 0], "forty samples");
    // Ten turned samples: eight far off, then two over the read, which take the eighth's mapping.
    const far = { x: 5, rot_x: 10 };
    const near = { rot_x: 10 };
    const ten = await draw(square([full(white, { xs: [...Array(8).fill(far), near, near] })], [[32, 32]]));
    expectColour(ten.pixels[0], [0, 0, 0], "perspective samples past eight");
  });

  test("a fill lays a dimmed, blurred copy of the picture under it, covering the frame", async () => {
    const { pixels } = await draw(square([full(opaque(1, 0, 0), { xs: [{ scale: 0.5 }], fill: 0.2 })], [[2, 2], [32, 32]]));
    expectColour(pixels[0], [0.8, 0, 0], "fill");
    expectColour(pixels[1], [1, 0, 0], "picture");
  });

  test("an adjustment layer takes the picture drawn so far as its own", async () => {
    // Red below; the adjustment layer, cropped to the right half, differences the red away there.
    const { pixels } = await draw(square([full(opaque(1, 0, 0)), { under: true, ar: 1, crop: [0.5, 0, 1, 1], blend: "difference" }], [[16, 32], [48, 32]]));
    expectColour(pixels[0], [1, 0, 0], "left");
    expectColour(pixels[1], [0, 0, 0], "right");
  });

  test("a picture holding colour over alpha is read as one picture with that alpha", async () => {
    // Colour green above, alpha half below: green at half over black.
    const stacked = { picSpec: { rows: [opaque(0, 1, 0), [128, 0, 0, 255]] }, stacked: true };
    const { pixels } = await draw(square([stacked], [[32, 32]]));
    expectColour(pixels[0], [0, 0.5, 0], "stacked");
  });
});

describe("track mattes", () => {
  const white = full(opaque(1, 1, 1));
  const leftShape = { picSpec: { halves: [opaque(1, 1, 1), [0, 0, 0, 0]] }, alpha: 1 };
  const topLuma = { picSpec: { rows: [opaque(1, 1, 1), opaque(0, 0, 0)] } };

  test.each([
    ["alpha", leftShape, [1, 0, 1, 0]],
    ["alpha_inverted", leftShape, [0, 1, 0, 1]],
    ["luma", topLuma, [1, 1, 0, 0]],
    ["luma_inverted", topLuma, [0, 0, 1, 1]],
  ] as const)("a %s matte shapes the layer", async (matte, shape, want) => {
    const { pixels } = await draw(square([{ ...white, matte, matteSpec: shape }], [[16, 16], [48, 16], [16, 48], [48, 48]]));
    want.forEach((v, i) => expectColour(pixels[i], [v, v, v], `${matte} read ${i}`));
  });

  test("a faded matte layer scales the matte by its opacity", async () => {
    const { pixels } = await draw(square([{ ...white, matte: "alpha", matteSpec: { ...leftShape, alpha: 0.5 } }], [[16, 32]]));
    expectColour(pixels[0], [0.5, 0.5, 0.5], "half matte");
  });

  test("a matte without a picture leaves the layer unmatted; a layer without one is not mixed though its matte drew", async () => {
    const unmatted = await draw(square([{ ...white, matte: "alpha", matteSpec: { alpha: 1 } }], [[48, 32]]));
    expectColour(unmatted.pixels[0], [1, 1, 1], "unmatted");
    const missing = await draw(square([full(opaque(1, 0, 0)), { matte: "alpha", alpha: 1, matteSpec: leftShape }], [[16, 32]]));
    expectColour(missing.pixels[0], [1, 0, 0], "layer missing");
  });
});

describe("a lost context", () => {
  test("is reported, and once restored a new compositor draws the frame again", async () => {
    const seen = await page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const canvas = w.canvas(32, 32) as HTMLCanvasElement;
      let compositor = new w.PreviewCompositor(canvas);
      const changes: string[] = [];
      const layers = () => [w.layerOf({ picSpec: { solid: [0, 255, 0, 255] } })];
      let again: () => void = () => undefined;
      const restored = new Promise<void>((done) => (again = done));
      const stop = w.watchContext(canvas, (c: unknown) => {
        changes.push(c ? "new" : "lost");
        if (c) {
          compositor = c;
          compositor.draw(layers(), 1, 1);
          again();
        }
      });
      compositor.draw(layers(), 1, 1);
      const lose = compositor.gl.getExtension("WEBGL_lose_context");
      lose.loseContext();
      await new Promise((done) => setTimeout(done, 50));
      lose.restoreContext();
      await restored;
      const green = w.pixel(compositor, 16, 16);
      stop();
      compositor.destroy();
      return { changes, green };
    });
    expect(seen.changes).toEqual(["lost", "new"]);
    expectColour(seen.green, [0, 1, 0], "redrawn");
  });

  test("a shader that doesn't compile throws its log; a uniform it lacks has no location", async () => {
    const seen = await page.evaluate(() => {
      const w = window as unknown as Record<string, any>;
      const gl = (w.canvas(8, 8) as HTMLCanvasElement).getContext("webgl2")!;
      let log = "";
      try {
        w.makeProgram(gl, "#version 300 es\nvoid main() { nonsense; }");
      } catch (e) {
        log = (e as Error).message;
      }
      const good = w.makeProgram(gl, "#version 300 es\nprecision highp float; uniform float u_k; out vec4 o; void main() { o = vec4(u_k); }");
      return { log, known: good.u("u_k") !== null, unknown: good.u("u_none") };
    });
    expect(seen.log).toMatch(/nonsense/);
    expect(seen.known).toBe(true);
    expect(seen.unknown).toBeNull();
  });

  test("a compositor without WebGL2 says so", async () => {
    const message = await page.evaluate(() => {
      const w = window as unknown as Record<string, any>;
      const canvas = w.canvas(8, 8) as HTMLCanvasElement;
      canvas.getContext("2d");
      try {
        new w.PreviewCompositor(canvas);
        return "made";
      } catch (e) {
        return (e as Error).message;
      }
    });
    expect(message).toBe("This window can’t draw with WebGL2");
  });
});

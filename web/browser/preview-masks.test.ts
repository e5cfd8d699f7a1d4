// Masks in the preview, in chromium (WebGL2 through SwiftShader). Against
// the backend's own frame: a clip's masks set through the backend, its
// unmasked frame taken as the clip's picture, the layers made from the
// timeline as the player makes them, and the drawn frame compared with the
// backend's full frame of the same time, channel by channel over the frame.
// Then masked layers drawn in one pass against their own passes.
import { describe, expect, test } from "vitest";
import type { Clip, Mask, Secondary } from "../src/lib/records";
import { masksAt } from "../src/preview/masks";
import { backend, startSuite } from "./backend";
import { projectWithFilm } from "./films";
import type { FrameSpec } from "./preview-page";
import { page, startPreviewSuite } from "./preview-suite";

startSuite();
startPreviewSuite();

// A clip's look to set: its masks, nodes and keys, and its layer's fields as the set op names them.
interface Look {
  masks?: Mask[];
  secondaries?: Secondary[];
  layer?: Record<string, number>;
  anim?: Clip["anim"];
}

const at = 10;

// The backend's full frame at `at` as PNG bytes in base64.
async function fullFrame(tl: string, q: string): Promise<string> {
  const got = await fetch(`${backend.url}/api/frame/full${q}&tl=${tl}&at=${at}`, { headers: { Authorization: `Bearer ${backend.token}` } });
  if (!got.ok) throw new Error(`frame: ${got.status} ${await got.text()}`);
  return Buffer.from(await got.arrayBuffer()).toString("base64");
}

interface Compared {
  mean: number[];
  // How far the wanted frame lies from the unmasked one, so a mask the backend left out shows.
  masked: number;
  w: number;
  h: number;
}

// In the page: the layers of the timeline at `at` drawn with the plain
// frame as the clip's picture; the mean absolute difference of each channel
// from the wanted frame, in 0..255.
function compare(timeline: unknown, sources: unknown, plain: string, wanted: string, at: number): Promise<Compared> {
  return page.evaluate(async ({ timeline, sources, plain, wanted, at }) => {
    const decode = async (b64: string) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      return createImageBitmap(new Blob([bytes], { type: "image/png" }), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
    };
    // Made at run time, so the test runner leaves the page's own import alone.
    const load = new Function("path", "return import(path)") as (path: string) => Promise<Record<string, (...a: unknown[]) => unknown>>;
    const { previewLayers, layersAt, layerAt, pairMattes } = await load("/src/preview/layers.ts");
    const pic = await decode(plain);
    const tl = timeline as { w: number; h: number; fps: number };
    const W = tl.w;
    const H = tl.h;
    const layers = pairMattes(layersAt(previewLayers(timeline, sources), at)
      .map((e: unknown) => layerAt(e, at, tl.fps, pic, pic.width / pic.height, W, H)).filter(Boolean));
    const cv = document.createElement("canvas");
    cv.width = W;
    cv.height = H;
    const Compositor = (window as unknown as { PreviewCompositor: new (c: HTMLCanvasElement) => { gl: WebGL2RenderingContext; draw: (l: unknown, w: number, h: number) => unknown; destroy: () => void } }).PreviewCompositor;
    const c = new Compositor(cv);
    c.draw(layers, W, H);
    const drawn = new Uint8Array(W * H * 4);
    c.gl.bindFramebuffer(c.gl.FRAMEBUFFER, null);
    c.gl.readPixels(0, 0, W, H, c.gl.RGBA, c.gl.UNSIGNED_BYTE, drawn);
    c.destroy();
    const want = await decode(wanted);
    const flat = new OffscreenCanvas(W, H).getContext("2d")!;
    flat.drawImage(want, 0, 0);
    const ref = flat.getImageData(0, 0, W, H).data;
    flat.clearRect(0, 0, W, H);
    flat.drawImage(pic, 0, 0);
    const unmasked = flat.getImageData(0, 0, W, H).data;
    let masked = 0;
    for (let i = 0; i < ref.length; i++) if (i % 4 !== 3) masked += Math.abs(ref[i] - unmasked[i]);
    const sum = [0, 0, 0];
    for (let y = 0; y < H; y++) {
      // The canvas's rows run bottom-up.
      const row = (H - 1 - y) * W * 4;
      for (let x = 0; x < W * 4; x += 4) for (let k = 0; k < 3; k++) sum[k] += Math.abs(drawn[row + x + k] - ref[y * W * 4 + x + k]);
    }
    return { mean: sum.map((s) => s / (W * H)), masked: masked / (3 * W * H), w: W, h: H };
  }, { timeline, sources, plain, wanted, at });
}

const ellipse = (fields: Partial<Mask> = {}): Mask => ({ shape: "ellipse", x: 0.5, y: 0.5, w: 0.5, h: 0.6, ...fields });
const rect = (fields: Partial<Mask> = {}): Mask => ({ shape: "rect", x: 0.4, y: 0.55, w: 0.4, h: 0.3, ...fields });
const star: Mask = { shape: "poly", points: [[0.5, 0.1], [0.62, 0.8], [0.2, 0.35], [0.8, 0.35], [0.38, 0.8]] };

const cases: [string, Look][] = [
  ["a turned rectangle", { masks: [rect({ rot: 30 })] }],
  ["an ellipse scaled up", { masks: [ellipse({ s: 1.2 })] }],
  ["a free shape crossing itself, its overlaps left open", { masks: [star] }],
  ["a feathered ellipse", { masks: [ellipse({ feather: 0.05 })] }],
  ["a rectangle feathered by a few pixels", { masks: [rect({ feather: 0.003 })] }],
  ["an inverted rectangle at half opacity", { masks: [rect({ invert: true, opacity: 0.5 })] }],
  ["an ellipse less a rectangle", { masks: [ellipse(), rect({ mode: "subtract" })] }],
  ["the overlap of an ellipse and a rectangle", { masks: [ellipse(), rect({ mode: "intersect" })] }],
  ["a single subtracting mask", { masks: [rect({ mode: "subtract" })] }],
  ["the overlap of an ellipse and the outside of a rectangle", { masks: [ellipse(), rect({ mode: "intersect", invert: true })] }],
  ["a rectangle partly off the frame, then the outside of an ellipse", { masks: [rect({ x: 0.9, w: 0.5 }), ellipse({ invert: true, opacity: 0.7 })] }],
  ["a shape wholly off the frame, then an ellipse", { masks: [rect({ x: 2 }), ellipse()] }],
  ["a rectangle less a feathered ellipse", { masks: [rect({ w: 0.8 }), ellipse({ mode: "subtract", feather: 0.03, w: 0.3 })] }],
  ["a mask keyed to move and turn", { masks: [rect()], anim: { "mask0.x": [{ f: 0, v: 0.3 }, { f: 20, v: 0.7 }], "mask0.rot": [{ f: 0, v: 0 }, { f: 20, v: 60 }] } }],
  ["a mask on a clip scaled, moved and turned", { masks: [ellipse()], layer: { scale: 0.6, pos_x: 0.15, rot: 15 } }],
  ["a mask on a clip turned in perspective", { masks: [rect()], layer: { rot_y: 30 } }],
  ["a grading node's mask", { secondaries: [{ grade: { exposure: 1.5 }, masks: [ellipse({ feather: 0.02 })] }] }],
];

describe("masks in the preview as in the backend's frame", () => {
  // The project the cases share, made by the first (its import waits in a test).
  let made: Promise<{ project: Awaited<ReturnType<typeof projectWithFilm<Clip>>>; q: string; tl: string; plain: string }> | undefined;
  const shared = () => (made ??= (async () => {
    // A picture with colour all over, so every part of a mask shows.
    const project = await projectWithFilm<Clip>("Masked", { colour: "0xd08030", seconds: 3 });
    const q = `?project=${project.id}`;
    const tl = (await backend.api("GET", `/api/timelines${q}`)).timelines[0].id as string;
    return { project, q, tl, plain: await fullFrame(tl, q) };
  })());

  test.each(cases)("%s", async (_, look) => {
    const { project, q, tl, plain } = await shared();
    const id = (await project.clip()).id;
    const ops = [{ op: "set", clip: id, masks: look.masks ?? [], secondaries: look.secondaries ?? [], ...(look.anim ? { anim: look.anim } : {}), ...look.layer }];
    const applied = await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops });
    expect(applied.status, JSON.stringify(applied)).toBe("ok");
    const timeline = (await backend.api("GET", `/api/timelines/${tl}${q}`)).timeline;
    const project_ = await backend.api("GET", `/api/project${q}`);
    const sources = Object.fromEntries(((project_.sources ?? project_.project.sources) as { id: string }[]).map((s) => [s.id, s]));
    const { mean, masked, w, h } = await compare(timeline, sources, plain, await fullFrame(tl, q), at);
    expect(masked, "the backend's frame shows the masks").toBeGreaterThan(4);
    mean.forEach((m, k) => expect(m, `channel ${k} over ${w} × ${h}`).toBeLessThanOrEqual(2));
    // Put back for the next case.
    await backend.api("POST", `/api/timelines/${tl}/apply${q}`, { by: "you", ops: [{ op: "set", clip: id, masks: [], secondaries: [], anim: Object.fromEntries(Object.keys(look.anim ?? {}).map((k) => [k, []])), scale: 1, pos_x: 0, rot: 0, rot_y: 0 }] });
  }, 60_000);
});

type Both = { most: number; at: number[]; colours: number; passes: number[] };
const drawBoth = (spec: FrameSpec): Promise<Both> =>
  page.evaluate((s) => (window as unknown as { drawBothWays: (s: FrameSpec) => Promise<Both> }).drawBothWays(s), spec);

// A ramp picture of another aspect than the frame, masked.
const masked = (blue: number, masks: Mask[], fields: FrameSpec["layers"][number] = {}): FrameSpec["layers"][number] => ({
  picSpec: { ramp: [blue, 255], w: 64, h: 36 }, masks: masksAt(masks, undefined, 0, 64 / 36), ...fields,
});

const back = (): FrameSpec["layers"][number] => ({ picSpec: { ramp: [30, 255], w: 64, h: 36 } });

// Masked layers are drawn in a run's one pass from masks of their own; the
// way each layer takes its own passes is the one checked against the backend above.
describe("masked layers in one pass as through their own passes", () => {
  const frame = (layers: FrameSpec["layers"]): FrameSpec => ({ canvas: [160, 90], frame: [16, 9], layers, reads: [] });

  test.each<[string, FrameSpec["layers"]]>([
    ["three masked layers, placed, blended and graded", [
      back(),
      masked(200, [ellipse({ feather: 0.05 })], { xs: [{ scale: 0.7, x: 0.1, rot: 10 }], blend: "screen" }),
      masked(90, [rect(), star], { xs: [{ rot_y: 25 }], alpha: 0.7, grade: { exposure: 0.5 } }),
      masked(150, [rect({ mode: "subtract", invert: true, opacity: 0.6 })], { xs: [{ scale: 0.5 }, { scale: 0.6, x: 0.1 }, { scale: 0.7, x: 0.2 }] }),
    ]],
    ["more masked layers than one run holds", [back(), ...Array.from({ length: 10 }, (_, k) => masked(20 * k, [ellipse({ x: 0.1 * k, w: 0.2, h: 0.3 })]))]],
    ["a masked layer under a matted one", [back(), masked(60, [rect()]), { picSpec: { solid: [0, 200, 90, 255] }, matte: "luma", matteSpec: masked(250, [ellipse()]) }]],
  ])("%s", async (_, layers) => {
    const both = await drawBoth(frame(layers));
    expect(both.most, `largest difference ${both.most} at ${both.at}`).toBeLessThanOrEqual(2);
    expect(both.colours).toBeGreaterThan(50);
    expect(both.passes[0]).toBeLessThan(both.passes[1]);
  });
});

test("after the canvas grows, masks are drawn at the new size as a new compositor draws them", async () => {
  const layers = [back(), masked(200, [ellipse({ feather: 0.05 })], { xs: [{ scale: 0.7 }] }), masked(90, [star])];
  const most = await page.evaluate((specs) => {
    const w = window as unknown as {
      PreviewCompositor: new (c: HTMLCanvasElement) => { gl: WebGL2RenderingContext; draw: (l: unknown[], w: number, h: number) => unknown; destroy: () => void };
      layerOf: (spec: object) => unknown;
      canvas: (w: number, h: number) => HTMLCanvasElement;
    };
    const layers = specs.map(w.layerOf);
    const read = (c: InstanceType<typeof w.PreviewCompositor>) => {
      const out = new Uint8Array(320 * 180 * 4);
      c.gl.bindFramebuffer(c.gl.FRAMEBUFFER, null);
      c.gl.readPixels(0, 0, 320, 180, c.gl.RGBA, c.gl.UNSIGNED_BYTE, out);
      c.destroy();
      return out;
    };
    const grown = w.canvas(160, 90);
    const c = new w.PreviewCompositor(grown);
    c.draw(layers, 16, 9);
    grown.width = 320;
    grown.height = 180;
    c.draw(layers, 16, 9);
    const fresh = new w.PreviewCompositor(w.canvas(320, 180));
    fresh.draw(layers, 16, 9);
    const [a, b] = [read(c), read(fresh)];
    return a.reduce((m, v, i) => Math.max(m, Math.abs(v - b[i])), 0);
  }, layers);
  expect(most).toBe(0);
});

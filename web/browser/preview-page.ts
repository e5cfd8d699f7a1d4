// A bare page for the compositor's tests: the preview modules on `window`,
// and fixture pictures made from exact pixels.
import { PreviewCompositor } from "../src/preview/compositor";
import { watchContext } from "../src/preview/context-watch";
import { cornerPoints } from "../src/lib/timeline";
import { squareToQuad } from "../src/preview/geometry";
import { makeProgram } from "../src/preview/program";
import type { PreviewLayer } from "../src/preview/layers";

// A w × h picture whose pixel (x, y), top-down, is paint(x, y) as 0..255 RGBA.
function picture(w: number, h: number, paint: (x: number, y: number) => number[]): ImageData {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) data.set(paint(x, y), (y * w + x) * 4);
  return new ImageData(data, w, h);
}

// The canvas's pixel at (x, y) from the top-left, as 0..255 RGBA.
function pixel(c: PreviewCompositor, x: number, y: number): number[] {
  const out = new Uint8Array(4);
  const gl = c.gl;
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.readPixels(x, c.canvas.height - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
  return [...out];
}

function canvas(w: number, h: number): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  document.body.append(c);
  return c;
}

// A picture by description: one colour, left and right halves, top and
// bottom halves, or four quadrants from the top-left clockwise.
export type PicSpec =
  | { solid: number[]; w?: number; h?: number }
  | { halves: number[][]; w?: number; h?: number }
  | { rows: number[][]; w?: number; h?: number }
  | { quads: number[][]; w?: number; h?: number }
  // Red rising to the right, green downwards, blue and alpha as given.
  | { ramp: [number, number]; w?: number; h?: number };

function pictureOf(spec: PicSpec): ImageData {
  const w = spec.w ?? 64;
  const h = spec.h ?? 64;
  if ("solid" in spec) return picture(w, h, () => spec.solid);
  if ("halves" in spec) return picture(w, h, (x) => spec.halves[x < w / 2 ? 0 : 1]);
  if ("rows" in spec) return picture(w, h, (_, y) => spec.rows[y < h / 2 ? 0 : 1]);
  if ("ramp" in spec) return picture(w, h, (x, y) => [Math.round((x * 255) / (w - 1)), Math.round((y * 255) / (h - 1)), ...spec.ramp]);
  const q = spec.quads;
  return picture(w, h, (x, y) => (y < h / 2 ? q[x < w / 2 ? 0 : 1] : q[x < w / 2 ? 3 : 2]));
}

type LayerSpec = Partial<PreviewLayer> & { picSpec?: PicSpec; matteSpec?: LayerSpec };

function layerOf(spec: LayerSpec): PreviewLayer {
  const pic = spec.picSpec ? pictureOf(spec.picSpec) : undefined;
  const layer: PreviewLayer = {
    pic, under: false, ar: pic ? pic.width / pic.height : 0, xs: [{}], crop: [0, 0, 1, 1], round: 0, tile: false, rank: 0,
    alpha: 1, blend: "normal", fx: [], fill: 0, f: 0, id: "l", live: false, ...spec,
  };
  if (spec.matteSpec) layer.matteOf = layerOf(spec.matteSpec);
  return layer;
}

export interface FrameSpec {
  canvas: [number, number];
  frame: [number, number];
  layers: LayerSpec[];
  reads: [number, number][];
}

// Draws the layers on a new canvas; where the frame went and the pixels read.
function drawFrame(spec: FrameSpec): { rect: unknown; pixels: number[][]; bw: number; bh: number } {
  const c = new PreviewCompositor(canvas(...spec.canvas));
  const rect = c.draw(spec.layers.map(layerOf), ...spec.frame);
  const out = { rect, pixels: spec.reads.map(([x, y]) => pixel(c, x, y)), bw: c.bw, bh: c.bh };
  c.destroy();
  return out;
}

// Draws the frame with runs of layers in one pass and with every layer's own
// passes, once the LUTs it asks for have come: the largest channel
// difference of the two canvases and where, how many colours the frame
// holds, and the passes each way took.
async function drawBothWays(spec: FrameSpec): Promise<{ most: number; at: number[]; colours: number; passes: number[]; rects: unknown[] }> {
  const canvases: Uint8Array[] = [];
  const passes: number[] = [];
  const rects: unknown[] = [];
  for (const oneRun of [true, false]) {
    const c = new PreviewCompositor(canvas(...spec.canvas));
    c.oneRun = oneRun;
    const gl = c.gl;
    const layers = spec.layers.map(layerOf);
    if (layers.some((l) => l.grade?.lut || l.secs?.some((n) => n.grade.lut))) {
      const ready = new Promise((resolve) => (c.onReady = () => resolve(undefined)));
      c.draw(layers, ...spec.frame);
      await Promise.race([ready, new Promise((resolve) => setTimeout(resolve, 3000))]);
      // Other LUTs asked for in the same frame may come a moment later.
      await new Promise((resolve) => setTimeout(resolve, 150));
    }
    let n = 0;
    const drawArrays = gl.drawArrays.bind(gl);
    gl.drawArrays = (...a) => {
      n++;
      drawArrays(...a);
    };
    rects.push(c.draw(layers, ...spec.frame));
    passes.push(n);
    const [w, h] = spec.canvas;
    const out = new Uint8Array(w * h * 4);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, out);
    canvases.push(out);
    c.destroy();
  }
  const [a, b] = canvases;
  let most = 0;
  let at = [0, 0];
  const colours = new Set<number>();
  for (let i = 0; i < a.length; i++) {
    const d = Math.abs(a[i] - b[i]);
    if (d > most) [most, at] = [d, [(i >> 2) % spec.canvas[0], spec.canvas[1] - 1 - Math.floor((i >> 2) / spec.canvas[0])]];
    if (i % 4 === 0) colours.add((a[i] << 16) | (a[i + 1] << 8) | a[i + 2]);
  }
  return { most, at, colours: colours.size, passes, rects };
}

export interface TabledFrame extends FrameSpec {
  view?: string;
}

// Draws once, waits for the tables the frame asked for (or 3 s), and draws
// again: the pixels of both drawings, and the faults told meanwhile.
async function drawWithTables(spec: TabledFrame): Promise<{ first: number[][]; pixels: number[][]; faults: string[] }> {
  const c = new PreviewCompositor(canvas(...spec.canvas));
  const faults: string[] = [];
  c.view = spec.view ?? "";
  let arrived = () => undefined as void;
  const ready = new Promise<void>((resolve) => (arrived = resolve));
  c.onReady = () => arrived();
  c.onFault = (what, error) => faults.push(`${JSON.stringify(what)} ${String(error)}`);
  const layers = spec.layers.map(layerOf);
  const read = () => spec.reads.map(([x, y]) => pixel(c, x, y));
  c.draw(layers, ...spec.frame);
  const first = read();
  const asks = Boolean(spec.view) || layers.some((l) => l.grade?.lut || l.secs?.some((n) => n.grade.lut));
  if (asks) await Promise.race([ready, new Promise((resolve) => setTimeout(resolve, 3000))]);
  // Other tables asked for in the same frame may come a moment later.
  await new Promise((resolve) => setTimeout(resolve, 150));
  c.draw(layers, ...spec.frame);
  const out = { first, pixels: read(), faults };
  c.destroy();
  return out;
}

Object.assign(window, {
  drawFrame, drawBothWays, drawWithTables, layerOf, PreviewCompositor, watchContext, pixel, canvas, cornerPoints, squareToQuad, makeProgram,
});
(window as unknown as { ready: boolean }).ready = true;

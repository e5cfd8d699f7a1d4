// Layers that need no buffer of their own, gathered into a run the
// compositor places and blends in one pass (after, at most, one layer its own
// passes drew, which the run mixes), and where any layer's samples lie.
import { cornerPoints, isFlat } from "../lib/timeline";
import { blendNumber } from "./blend-modes";
import { hasWheels } from "./grade";
import { gradeColumns } from "./grading";
import { fitAspect, invert3x3, squareToQuad, type Matrix3 } from "./geometry";
import type { PreviewLayer } from "./layers";
import { maxRun, runSlots, type RunShape } from "./shaders";

// Centre x, centre y, width, height (top-down drawing pixels), turn in degrees.
export type Sample = [number, number, number, number, number];

export const maxSamples = 32;
export const maxMappings = 8;

// One sample per transform, and the perspective mappings of the first eight
// when any transform is not flat.
export function placement(layer: PreviewLayer, W: number, H: number): { samples: Sample[]; mappings?: Matrix3[] } {
  const [n, i] = fitAspect(layer.ar, W, H);
  const samples: Sample[] = layer.xs.map((t) => {
    const scale = t.scale ?? 1;
    return [W / 2 + (t.x ?? 0) * W, H / 2 + (t.y ?? 0) * H, n * scale, i * scale, t.rot ?? 0];
  });
  const mappings = layer.xs.some((t) => !isFlat(t))
    ? layer.xs.slice(0, maxMappings).map((t) => invert3x3(squareToQuad(cornerPoints(t, n, i, W, H))))
    : undefined;
  return { samples, mappings };
}

// A layer is placed and blended in the run's pass unless it reads the picture
// so far, is filled, matted or graded by nodes, which take buffers of their
// own, or its grade's curves or LUT, whose one texture each a run can't share.
export function isRunLayer(layer: PreviewLayer): boolean {
  const grade = layer.grade;
  return !layer.under && !(grade && (grade.curves || grade.lut)) && !layer.secs?.length && !(layer.fill > 0) && !layer.matteOf &&
    layer.xs.length > 0;
}

const mapsOf = (layer: PreviewLayer) => layer.xs.some((t) => !isFlat(t));

function shapeOf(layer: PreviewLayer, placed: boolean): RunShape {
  if (placed) {
    return { placed, many: false, homo: false, tile: false, round: false, stacked: false, graded: false, wheeled: false, mode: blendNumber(layer.blend) };
  }
  return {
    placed,
    many: layer.xs.length > 1, homo: mapsOf(layer), tile: layer.tile, round: layer.round > 0, stacked: Boolean(layer.stacked),
    graded: Boolean(layer.grade), wheeled: Boolean(layer.grade && hasWheels(layer.grade)), mode: blendNumber(layer.blend),
  };
}

// A run's layers with their pictures, and its uniforms packed as its pass
// reads them.
export class LayerRun {
  readonly xf = new Float32Array(maxSamples * 4);
  readonly sc = new Float32Array(maxSamples * 2);
  readonly h = new Float32Array(maxMappings * 9);
  readonly li = new Int32Array(maxRun * 4);
  readonly lf = new Float32Array(maxRun * 2);
  readonly uv = new Float32Array(maxRun * 4);
  readonly gm = new Float32Array(maxRun * 16);
  readonly lift = new Float32Array(maxRun * 3);
  readonly gamma = new Float32Array(maxRun * 3);
  readonly gain = new Float32Array(maxRun * 3);
  readonly layers: PreviewLayer[] = [];
  readonly pictures: WebGLTexture[] = [];
  // Whether the first layer was drawn by its own passes, into the buffer that is its picture.
  placedFirst = false;
  samples = 0;
  mappings = 0;
  // The input colour table's query all the run's pictures share, once one has come.
  input: string | undefined;

  get count(): number {
    return this.layers.length;
  }

  reset(): void {
    this.layers.length = 0;
    this.pictures.length = 0;
    this.placedFirst = false;
    this.samples = 0;
    this.mappings = 0;
    this.input = undefined;
  }

  // Whether the layer's samples and mappings still fit, with the same table.
  fits(layer: PreviewLayer, input: string): boolean {
    if (this.count === 0) return true;
    const taken = Math.min(layer.xs.length, maxSamples);
    const mapped = mapsOf(layer) ? Math.min(layer.xs.length, maxMappings) : 0;
    return this.count < maxRun && (this.input === undefined || input === this.input) && this.samples + taken <= maxSamples && this.mappings + mapped <= maxMappings;
  }

  add(layer: PreviewLayer, picture: WebGLTexture, input: string): void {
    this.samples += Math.min(layer.xs.length, maxSamples);
    if (mapsOf(layer)) this.mappings += Math.min(layer.xs.length, maxMappings);
    this.input = input;
    this.layers.push(layer);
    this.pictures.push(picture);
  }

  // A layer its own passes drew into `buffer` begins a run.
  addPlaced(layer: PreviewLayer, buffer: WebGLTexture): void {
    this.reset();
    this.layers.push(layer);
    this.pictures.push(buffer);
    this.placedFirst = true;
  }

  // The uniforms for a drawing size of W × H; the shapes the program is made for.
  pack(W: number, H: number): RunShape[] {
    const shapes = this.layers.map((layer, k) => shapeOf(layer, k === 0 && this.placedFirst));
    const slots = runSlots(shapes);
    // The shutters' samples and mappings follow those of the single samples.
    let sampleAt = slots.sample.filter((i) => i >= 0).length;
    let mappingAt = slots.mapping.filter((i) => i >= 0).length;
    this.layers.forEach((layer, k) => {
      this.lf.set([layer.round, Math.min(1, layer.alpha)], k * 2);
      if (shapes[k].placed) return;
      const { samples, mappings } = placement(layer, W, H);
      const taken = samples.slice(0, maxSamples);
      const first = shapes[k].many ? sampleAt : slots.sample[k];
      taken.forEach(([x, y, w, h, rot], j) => {
        this.xf.set([x, y, w, h], (first + j) * 4);
        const r = (-rot * Math.PI) / 180;
        this.sc.set([Math.sin(r), Math.cos(r)], (first + j) * 2);
      });
      // Samples past the last mapping reuse it, as they do past the eighth.
      const mapped = mappings ?? [];
      const firstMapping = shapes[k].many ? mappingAt : slots.mapping[k];
      mapped.forEach((m, j) => {
        for (let r = 0; r < 3; r++) for (let c = 0; c < 3; c++) this.h[(firstMapping + j) * 9 + c * 3 + r] = m[r * 3 + c];
      });
      if (shapes[k].many) {
        this.li.set([first, taken.length, firstMapping, mapped.length], k * 4);
        sampleAt += taken.length;
        mappingAt += mapped.length;
      }
      const crop = layer.crop;
      this.uv.set([crop[0] ?? 0, crop[1] ?? 0, crop[2] ?? 1, crop[3] ?? 1], k * 4);
      const grade = layer.grade;
      if (!grade) return;
      this.gm.set(gradeColumns(grade), k * 16);
      this.lift.set(grade.lift ?? [0, 0, 0], k * 3);
      this.gamma.set(grade.gamma ?? [0, 0, 0], k * 3);
      this.gain.set(grade.gain ?? [0, 0, 0], k * 3);
    });
    return shapes;
  }
}

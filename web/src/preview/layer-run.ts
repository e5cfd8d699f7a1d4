// Layers that need no buffer of their own, gathered into a run the
// compositor places and blends in one pass (after, at most, one layer its own
// passes drew, which the run mixes), where any layer's samples lie, and
// which texture units its pictures and its grades' tables take.
import { cornerPoints, isFlat } from "../lib/timeline";
import { blendNumber } from "./blend-modes";
import { drawsEffects } from "./effects";
import { hasWheels, qualifierHue } from "./grade";
import { gradeColumns, units, type GradeTables } from "./grading";
import { fitAspect, invert3x3, squareToQuad, type Matrix3 } from "./geometry";
import type { PreviewLayer } from "./layers";
import type { Grade, Qualifier } from "../lib/records";
import { maxGrades, maxRun, runSlots, type GradeShape, type RunShape } from "./shaders";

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

// The pixels a layer's samples can cover, [x0, y0, x1, y1] top-down in a
// W × H drawing, widened by pad and kept in the frame; none when its picture
// may cover any (tiled, or in perspective).
export function placedBox(samples: readonly Sample[], mapped: boolean, tile: boolean, pad: number, W: number, H: number): number[] | undefined {
  if (tile || mapped || samples.length === 0) return undefined;
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [x, y, w, h, rot] of samples) {
    const r = (rot * Math.PI) / 180;
    const [c, s] = [Math.abs(Math.cos(r)), Math.abs(Math.sin(r))];
    const hw = (Math.abs(w) * c + Math.abs(h) * s) / 2;
    const hh = (Math.abs(w) * s + Math.abs(h) * c) / 2;
    [x0, y0, x1, y1] = [Math.min(x0, x - hw), Math.min(y0, y - hh), Math.max(x1, x + hw), Math.max(y1, y + hh)];
  }
  if (![x0, y0, x1, y1].every(Number.isFinite)) return undefined;
  // A pixel past the edge, for the linear reads there.
  const out = pad + 1;
  const clamp = (v: number, hi: number) => Math.min(hi, Math.max(0, v));
  return [clamp(Math.floor(x0) - out, W), clamp(Math.floor(y0) - out, H), clamp(Math.ceil(x1) + out, W), clamp(Math.ceil(y1) + out, H)];
}

// A layer is placed and blended in the run's pass unless it reads the picture
// so far, is filled, matted or has effects, or a node of it is masked, which take buffers of their own.
export function isRunLayer(layer: PreviewLayer): boolean {
  return (
    !layer.under &&
    !(layer.fill > 0) &&
    !layer.matteOf &&
    !drawsEffects(layer) &&
    layer.xs.length > 0 &&
    !layer.secs?.some((n) => n.masks)
  );
}

const mapsOf = (layer: PreviewLayer) => layer.xs.some((t) => !isFlat(t));

// The grades a run layer reads, in slot order: its own, then its nodes'.
export const gradesOf = (layer: PreviewLayer): Grade[] => [...(layer.grade ? [layer.grade] : []), ...(layer.secs ?? []).map((n) => n.grade)];

const identity = gradeColumns({});

const gradeShape = (grade: Grade, tables: GradeTables): GradeShape => ({
  matrixed: gradeColumns(grade).some((v, i) => v !== identity[i]),
  wheeled: hasWheels(grade), bent: Boolean(grade.gamma?.some((v) => v !== 0)), curved: Boolean(tables.curve), luted: Boolean(tables.lut),
});

// What a node's key keys by: hue, saturation, luma.
function keyedBy(key: Qualifier | undefined): [boolean, boolean, boolean] | undefined {
  if (!key) return undefined;
  return [qualifierHue(key)[1] > 0, (key.sat_lo ?? 0) > 0 || (key.sat_hi ?? 0) > 0, (key.luma_lo ?? 0) > 0 || (key.luma_hi ?? 0) > 0];
}

// The layer's shape with the tables of its grades as far as they are had.
export function shapeOf(layer: PreviewLayer, tables: readonly GradeTables[]): RunShape {
  const own = layer.grade ? 1 : 0;
  return {
    placed: false,
    masked: Boolean(layer.masks),
    many: layer.xs.length > 1, homo: mapsOf(layer), tile: layer.tile, round: layer.round > 0, stacked: Boolean(layer.stacked),
    grade: layer.grade ? gradeShape(layer.grade, tables[0]) : undefined,
    nodes: (layer.secs ?? []).map((node, j) => ({
      ...gradeShape(node.grade, tables[own + j]), mode: j === 0 ? 0 : node.mode, keyed: keyedBy(node.key), invert: node.invert,
    })),
    mode: blendNumber(layer.blend),
  };
}

const placedShape = (layer: PreviewLayer): RunShape =>
  ({ placed: true, many: false, homo: false, tile: false, round: false, stacked: false, nodes: [], mode: blendNumber(layer.blend) });

// Units a layer's pass reads: its picture, its masks and each table of its grades.
const unitsOf = (shape: RunShape) =>
  1 + Number(Boolean(shape.masked)) + [shape.grade, ...shape.nodes].reduce((n, g) => n + (g ? Number(g.curved) + Number(g.luted) : 0), 0);
const gradesIn = (shape: RunShape) => (shape.grade ? 1 : 0) + shape.nodes.length;

// Texture units a run may take of `max`: all but the one holding what lies under it and the colour tables'.
export const runUnitsOf = (max: number): number[] =>
  Array.from({ length: max }, (_, u) => u).filter((u) => u !== 0 && u !== units.idt && u !== units.view);

// Which of `free` each layer's picture and masks (-1 for none) and each grade
// slot's curve table and LUT take.
export function runBindings(shapes: readonly RunShape[], free: readonly number[]): { picture: number[]; mask: number[]; curve: number[]; lut: number[] } {
  let next = 0;
  const picture: number[] = [];
  const mask: number[] = [];
  const curve: number[] = [];
  const lut: number[] = [];
  const take = (g: GradeShape | undefined) => {
    if (!g) return;
    curve.push(g.curved ? free[next++] : -1);
    lut.push(g.luted ? free[next++] : -1);
  };
  for (const shape of shapes) {
    picture.push(free[next++]);
    mask.push(shape.masked ? free[next++] : -1);
    take(shape.grade);
    shape.nodes.forEach(take);
  }
  return { picture, mask, curve, lut };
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
  readonly gm = new Float32Array(maxGrades * 16);
  readonly lift = new Float32Array(maxGrades * 3);
  readonly gamma = new Float32Array(maxGrades * 3);
  readonly gain = new Float32Array(maxGrades * 3);
  readonly gt = new Float32Array(maxGrades * 2);
  readonly nq0 = new Float32Array(maxGrades * 4);
  readonly nq1 = new Float32Array(maxGrades * 4);
  readonly layers: PreviewLayer[] = [];
  readonly pictures: WebGLTexture[] = [];
  // Per layer, the buffer holding its joined masks, if it has any.
  readonly masks: (WebGLTexture | undefined)[] = [];
  readonly shapes: RunShape[] = [];
  // Per grade slot, the tables it reads.
  readonly tables: GradeTables[] = [];
  // The texture units a run may take.
  free: readonly number[] = [];
  samples = 0;
  mappings = 0;
  private unitsTaken = 0;
  // The input colour table's query all the run's pictures share, once one has come.
  input: string | undefined;

  get count(): number {
    return this.layers.length;
  }

  get grades(): number {
    return this.tables.length;
  }

  // Whether a layer of this shape fits a run of its own.
  fitsAlone(shape: RunShape): boolean {
    return unitsOf(shape) <= this.free.length && gradesIn(shape) <= maxGrades;
  }

  reset(): void {
    this.layers.length = 0;
    this.pictures.length = 0;
    this.masks.length = 0;
    this.shapes.length = 0;
    this.tables.length = 0;
    this.unitsTaken = 0;
    this.samples = 0;
    this.mappings = 0;
    this.input = undefined;
  }

  // Whether the layer's samples, mappings, texture units and grades still
  // fit, with the same table.
  fits(layer: PreviewLayer, input: string, shape: RunShape): boolean {
    if (this.count === 0) return true;
    const taken = Math.min(layer.xs.length, maxSamples);
    const mapped = mapsOf(layer) ? Math.min(layer.xs.length, maxMappings) : 0;
    return this.count < maxRun && (this.input === undefined || input === this.input) && this.samples + taken <= maxSamples &&
      this.mappings + mapped <= maxMappings && this.unitsTaken + unitsOf(shape) <= this.free.length && this.grades + gradesIn(shape) <= maxGrades;
  }

  // How many of the run's layers are masked.
  get masked(): number {
    return this.masks.filter(Boolean).length;
  }

  add(layer: PreviewLayer, picture: WebGLTexture, input: string, shape: RunShape, tables: readonly GradeTables[], mask?: WebGLTexture): void {
    this.samples += Math.min(layer.xs.length, maxSamples);
    if (mapsOf(layer)) this.mappings += Math.min(layer.xs.length, maxMappings);
    this.unitsTaken += unitsOf(shape);
    this.input = input;
    this.layers.push(layer);
    this.pictures.push(picture);
    this.masks.push(mask);
    this.shapes.push(shape);
    this.tables.push(...tables);
  }

  // A layer its own passes drew into `buffer` begins a run.
  addPlaced(layer: PreviewLayer, buffer: WebGLTexture): void {
    this.reset();
    this.layers.push(layer);
    this.pictures.push(buffer);
    this.masks.push(undefined);
    this.shapes.push(placedShape(layer));
    this.unitsTaken = 1;
  }

  // The uniforms for a drawing size of W × H; the shapes the program is made for.
  pack(W: number, H: number): RunShape[] {
    const shapes = this.shapes;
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
      if (layer.grade) this.packGrade(slots.grade[k], layer.grade);
      (layer.secs ?? []).forEach((node, j) => {
        const g = slots.node[k][j];
        this.packGrade(g, node.grade);
        const [centre, width] = qualifierHue(node.key);
        this.nq0.set([centre, width, node.key?.sat_lo ?? 0, node.key?.sat_hi ?? 0], g * 4);
        const soft = (node.key?.soft ?? 0) > 0 ? node.key!.soft! : 0.02;
        this.nq1.set([node.key?.luma_lo ?? 0, node.key?.luma_hi ?? 0, soft, node.mix], g * 4);
      });
    });
    return shapes;
  }

  private packGrade(g: number, grade: Grade): void {
    this.gm.set(gradeColumns(grade), g * 16);
    this.lift.set(grade.lift ?? [0, 0, 0], g * 3);
    this.gamma.set(grade.gamma ?? [0, 0, 0], g * 3);
    this.gain.set(grade.gain ?? [0, 0, 0], g * 3);
    const lut = this.tables[g].lut;
    this.gt.set([lut?.n ?? 2, lut?.mix ?? 0], g * 2);
  }
}

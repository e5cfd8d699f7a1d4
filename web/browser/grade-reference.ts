// The grade and the grading nodes worked out in plain JS on one colour, for
// checking what the shaders draw; its own maths are checked against the
// project's reference cases in src/preview/reference.test.ts.
import type { Grade, Qualifier } from "../src/lib/records";
import { gradeMatrix } from "../src/lib/timeline";
import { curveValue, hasWheels, qualifierHue } from "../src/preview/grade";

export type RGB = [number, number, number];
// n³ RGB triples, red fastest.
export type Lut = { n: number; data: number[] };

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function matrixOf(grade: Grade | undefined, c: RGB): RGB {
  const m = gradeMatrix(grade);
  return m.map((row) => row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3]) as RGB;
}

export function wheelsOf(grade: Grade, v: number, ch: number): number {
  const lift = grade.lift?.[ch] ?? 0;
  const gamma = grade.gamma?.[ch] ?? 0;
  const gain = grade.gain?.[ch] ?? 0;
  const c = v * (1 + gain) * (1 - lift) + lift;
  return clamp01(Math.max(c, 0) ** (1 / Math.max(0.05, 1 + gamma)));
}

// Trilinear, as a linearly filtered 3D texture read at lattice addresses.
export function lutAt(lut: Lut, c: RGB): RGB {
  const { n, data } = lut;
  const p = c.map((v) => clamp01(v) * (n - 1));
  const i0 = p.map((v) => Math.min(n - 2, Math.floor(v)));
  const f = p.map((v, k) => v - i0[k]);
  const out: RGB = [0, 0, 0];
  for (let corner = 0; corner < 8; corner++) {
    const d = [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1];
    const w = d.reduce((acc, bit, k) => acc * (bit ? f[k] : 1 - f[k]), 1);
    const at = ((i0[2] + d[2]) * n * n + (i0[1] + d[1]) * n + (i0[0] + d[0])) * 3;
    for (let k = 0; k < 3; k++) out[k] += w * data[at + k];
  }
  return out;
}

export function gradeColour(grade: Grade, c: RGB, lut?: Lut): RGB {
  let v = matrixOf(grade, c).map(clamp01) as RGB;
  if (hasWheels(grade)) v = v.map((x, ch) => wheelsOf(grade, x, ch)) as RGB;
  const curves = grade.curves;
  if (curves && [curves.m, curves.r, curves.g, curves.b].some((p) => p && p.length > 0)) {
    const chans = [curves.r, curves.g, curves.b];
    v = v.map((x, ch) => curveValue(chans[ch], curveValue(curves.m, x))) as RGB;
  }
  if (grade.lut && lut) {
    const mix = (grade.lut_mix ?? 0) > 0 ? grade.lut_mix! : 1;
    const t = lutAt(lut, v);
    v = v.map((x, k) => x + (t[k] - x) * mix) as RGB;
  }
  return v;
}

export interface NodeSpec {
  grade: Grade;
  key?: Qualifier;
  invert?: boolean;
  mode: number;
  mix: number;
}

function band(v: number, lo: number, hi: number, soft: number): number {
  let w = clamp01((v - lo + soft) / soft);
  if (hi > 0) w *= clamp01((hi + soft - v) / soft);
  return w;
}

export function keyWeight(key: Qualifier, c: RGB): number {
  const soft = (key.soft ?? 0) > 0 ? key.soft! : 0.02;
  const [r, g, b] = c;
  const hi = Math.max(r, g, b);
  const d = hi - Math.min(r, g, b);
  let h = 0;
  let sat = 0;
  if (d > 0 && hi > 0) {
    const x = hi === r ? (g - b) / d : hi === g ? (b - r) / d + 2 : (r - g) / d + 4;
    h = ((x / 6) % 1 + 1) % 1;
    sat = d / hi;
  }
  const [centre, width] = qualifierHue(key);
  let m = 1;
  if (width > 0) {
    let far = Math.abs(h - centre);
    far = Math.min(far, 1 - far);
    m *= clamp01((width / 2 + soft - far) / soft);
  }
  if ((key.sat_lo ?? 0) > 0 || (key.sat_hi ?? 0) > 0) m *= band(sat, key.sat_lo ?? 0, key.sat_hi ?? 0, soft);
  if ((key.luma_lo ?? 0) > 0 || (key.luma_hi ?? 0) > 0) {
    m *= band(0.2126 * r + 0.7152 * g + 0.0722 * b, key.luma_lo ?? 0, key.luma_hi ?? 0, soft);
  }
  return m;
}

// The nodes run in order on one opaque colour, each read back as 8 bits as
// the compositor's buffers hold it.
export function nodesColour(nodes: readonly NodeSpec[], c: RGB, byte = (v: number) => Math.round(clamp01(v) * 255) / 255): RGB {
  let now = c;
  let base = c;
  let y = 0;
  nodes.forEach((node, i) => {
    const mode = i === 0 ? 0 : node.mode;
    if (mode === 0) {
      base = now;
      y = 0;
    }
    y++;
    const from = mode === 0 ? now : base;
    let m = node.key ? keyWeight(node.key, from) : 1;
    if (node.invert) m = 1 - m;
    m *= node.mix;
    const g = gradeColour(node.grade, from);
    const mixed = from.map((x, k) => x + (g[k] - x) * m);
    const r = mode === 1 ? now.map((x, k) => x + (mixed[k] - x) / y) : mode === 2 ? now.map((x, k) => x + (g[k] - x) * m) : mixed;
    now = r.map(byte) as RGB;
  });
  return now;
}

// A clip's grade as the preview draws it: the grade at a frame, the tone
// curves and their table, and the hue range of a node's key.
import type { Clip, Grade, Qualifier } from "../lib/records";
import { valueAt } from "../lib/timeline";

const animated = ["exposure", "contrast", "saturation", "temp", "tint", "hue"] as const;

export function hasWheels(grade: Grade): boolean {
  return [grade.lift, grade.gamma, grade.gain].some((t) => t?.some((v) => v !== 0));
}

// None when nothing would change the picture, so the layer is drawn ungraded.
export function gradeAt(clip: Clip, c: number): Grade | undefined {
  const grade: Grade = { ...clip.grade };
  let moved = false;
  for (const name of animated) {
    const keys = clip.anim?.[name];
    if (keys && keys.length > 0) grade[name] = valueAt(keys, c, grade[name] ?? 0);
    if (grade[name]) moved = true;
  }
  return moved || grade.lut || grade.curves || hasWheels(grade) ? grade : undefined;
}

// Monotone cubic (Fritsch–Carlson) through the points, sorted by x; not clamped.
export function curveValue(points: readonly (readonly [number, number])[] | undefined, x: number): number {
  if (!points || points.length === 0) return x;
  if (points.length === 1) return x + points[0][1] - points[0][0];
  const n = points.length;
  if (x <= points[0][0]) return points[0][1];
  if (x >= points[n - 1][0]) return points[n - 1][1];
  const s: number[] = [];
  for (let k = 0; k < n - 1; k++) s.push((points[k + 1][1] - points[k][1]) / Math.max(1e-9, points[k + 1][0] - points[k][0]));
  const t: number[] = [s[0]];
  for (let k = 1; k < n - 1; k++) t.push(s[k - 1] * s[k] <= 0 ? 0 : (s[k - 1] + s[k]) / 2);
  t.push(s[n - 2]);
  for (let k = 0; k < n - 1; k++) {
    if (s[k] === 0) {
      t[k] = 0;
      t[k + 1] = 0;
      continue;
    }
    const a = t[k] / s[k];
    const b = t[k + 1] / s[k];
    if (a * a + b * b > 9) {
      const tau = 3 / Math.sqrt(a * a + b * b);
      t[k] = tau * a * s[k];
      t[k + 1] = tau * b * s[k];
    }
  }
  let k = 0;
  while (points[k + 1][0] < x) k++;
  const [x0, y0] = points[k];
  const [x1, y1] = points[k + 1];
  const h = Math.max(1e-9, x1 - x0);
  const u = (x - x0) / h;
  const u2 = u * u;
  const u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * y0 + (u3 - 2 * u2 + u) * h * t[k] + (-2 * u3 + 3 * u2) * y1 + (u3 - u2) * h * t[k + 1];
}

export const curveSamples = 1025;

// 1025 RGBA texels: the master curve first, then each channel's own.
export function curveTable(grade: Grade): Float32Array | undefined {
  const curves = grade.curves;
  if (!curves || [curves.m, curves.r, curves.g, curves.b].every((p) => !p || p.length === 0)) return undefined;
  const out = new Float32Array(curveSamples * 4);
  for (let i = 0; i < curveSamples; i++) {
    const v = curveValue(curves.m, i / (curveSamples - 1));
    out.set([curveValue(curves.r, v), curveValue(curves.g, v), curveValue(curves.b, v), 1], i * 4);
  }
  return out;
}

// [centre, width], both as fractions of the hue circle.
export function qualifierHue(key: Qualifier | undefined): [number, number] {
  if (!key) return [0, 0];
  const centre = ((((key.hue ?? 0) % 360) + 360) % 360) / 360;
  return [centre, Math.min(Math.max(key.hue_width ?? 0, 0), 180) / 180];
}

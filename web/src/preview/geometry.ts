// Fitting a picture into the frame, and the perspective mappings the placing
// pass reads: from the unit square to a picture's four corners, and back.
import type { Point } from "../lib/timeline";

// Rows first.
export type Matrix3 = [number, number, number, number, number, number, number, number, number];

// The picture fills the box along one side and is centred along the other;
// an unknown aspect fills the whole box.
export function fitAspect(aspect: number, w: number, h: number): [number, number] {
  if (!(aspect > 0) || !Number.isFinite(aspect)) return [w, h];
  if (w / aspect > h) return [h * aspect, h];
  return [w, w / aspect];
}

// The projective mapping taking (0,0), (1,0), (1,1), (0,1) to the corners in
// order. A degenerate quad keeps a tiny denominator, so the answer stays finite.
export function squareToQuad(corners: readonly Point[]): Matrix3 {
  const [[x0, y0], [x1, y1], [x2, y2], [x3, y3]] = corners;
  const dx1 = x1 - x2;
  const dx2 = x3 - x2;
  const dy1 = y1 - y2;
  const dy2 = y3 - y2;
  const sx = x0 - x1 + x2 - x3;
  const sy = y0 - y1 + y2 - y3;
  let den = dx1 * dy2 - dx2 * dy1;
  if (Math.abs(den) < 1e-9) den = 1e-9;
  const g = (sx * dy2 - dx2 * sy) / den;
  const h = (dx1 * sy - sx * dy1) / den;
  return [x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1];
}

// The adjugate over the determinant; a near-singular matrix divides by 1e-12
// rather than by nothing.
export function invert3x3(m: readonly number[]): Matrix3 {
  const [a, b, c, d, e, f, g, h, i] = m;
  const A = e * i - f * h;
  const B = -(d * i - f * g);
  const C = d * h - e * g;
  let det = a * A + b * B + c * C;
  if (Math.abs(det) < 1e-12) det = 1e-12;
  return [
    A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
    B / det, (a * i - c * g) / det, -(a * f - c * d) / det,
    C / det, -(a * h - b * g) / det, (a * e - b * d) / det,
  ];
}

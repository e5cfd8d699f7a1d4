// A clip's or a grading node's masks at a frame: their outlines in picture
// coordinates, and where those land in the drawing as the layer is placed.
import type { Clip, Mask } from "../lib/records";
import type { Layer as Transform } from "../lib/records";
import { cornerPoints, isFlat, valueAt, type Point } from "../lib/timeline";
import { fitAspect, squareToQuad, type Matrix3 } from "./geometry";

// One mask at one frame; `poly` is in picture coordinates (0..1, top-left origin).
export interface MaskAt {
  poly: Point[];
  feather: number;
  invert: boolean;
  mode: string;
  opacity: number;
}

// A field's value at the frame, or `base` where it has no keys.
export type Keyed = (field: string, base: number) => number;

export const maskValue = (clip: Clip, index: number, field: string, frame: number, base: number): number =>
  valueAt(clip.anim?.[`mask${index}.${field}`], frame, base);

const ellipseSteps = 64;

// Turned in the picture's true proportions, so a turned rectangle stays
// rectangular on screen.
export function maskPolygon(mask: Mask, keyed: Keyed, aspect: number): Point[] {
  let cx = keyed("x", mask.x ?? 0);
  let cy = keyed("y", mask.y ?? 0);
  const scale = keyed("s", mask.s ?? 0) || 1;
  const rot = (keyed("rot", mask.rot ?? 0) * Math.PI) / 180;
  const w = mask.w ?? 0;
  const h = mask.h ?? 0;
  let around: Point[];
  if (mask.shape === "rect") {
    around = [[-w / 2, -h / 2], [w / 2, -h / 2], [w / 2, h / 2], [-w / 2, h / 2]];
  } else if (mask.shape === "ellipse") {
    around = Array.from({ length: ellipseSteps }, (_, k) => {
      const a = (2 * Math.PI * k) / ellipseSteps;
      return [(Math.cos(a) * w) / 2, (Math.sin(a) * h) / 2];
    });
  } else {
    // A free shape's x and y move it from where its points put it.
    const points = mask.points ?? [];
    const mx = points.reduce((s, p) => s + p[0], 0) / Math.max(1, points.length);
    const my = points.reduce((s, p) => s + p[1], 0) / Math.max(1, points.length);
    around = points.map(([x, y]) => [x - mx, y - my]);
    cx += mx;
    cy += my;
  }
  const cos = Math.cos(rot);
  const sin = Math.sin(rot);
  return around.map(([px, py]) => {
    const X = px * scale * aspect;
    const Y = py * scale;
    return [cx + (X * cos - Y * sin) / aspect, cy + X * sin + Y * cos];
  });
}

// Without a clip nothing is keyed, as for a grading node's masks.
export function masksAt(masks: readonly Mask[], clip: Clip | undefined, frame: number, aspect: number): MaskAt[] {
  return masks.map((mask, i) => {
    const keyed: Keyed = clip ? (field, base) => maskValue(clip, i, field, frame, base) : (_, base) => base;
    const stored = mask.opacity ?? 0;
    const opacity = keyed("opacity", stored);
    return {
      poly: maskPolygon(mask, keyed, aspect),
      feather: keyed("feather", mask.feather ?? 0),
      invert: Boolean(mask.invert),
      mode: mask.mode || "add",
      // An unset opacity means full, even where keys bring it to 0.
      opacity: stored === 0 && opacity === 0 ? 1 : opacity,
    };
  });
}

// Rows first: from picture coordinates to top-down drawing pixels of W × H,
// as the layer with this transform is placed there.
export function maskMatrix(t: Transform, aspect: number, W: number, H: number): Matrix3 {
  const [fw, fh] = fitAspect(aspect, W, H);
  if (!isFlat(t)) return squareToQuad(cornerPoints(t, fw, fh, W, H));
  const scale = t.scale ?? 1;
  const r = ((t.rot ?? 0) * Math.PI) / 180;
  const [a, b] = [fw * scale * Math.cos(r), -fh * scale * Math.sin(r)];
  const [d, e] = [fw * scale * Math.sin(r), fh * scale * Math.cos(r)];
  const cx = W / 2 + (t.x ?? 0) * W;
  const cy = H / 2 + (t.y ?? 0) * H;
  return [a, b, cx - (a + b) / 2, d, e, cy - (d + e) / 2, 0, 0, 1];
}

// A point through a matrix and the projective divide, its divisor kept above
// zero so a point at or behind the eye neither blows up nor flips.
export function applyMatrix(m: readonly number[], [u, v]: Point): Point {
  const w = Math.max(1e-9, m[6] * u + m[7] * v + m[8]);
  return [(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w];
}

export function maskMapping(t: Transform, aspect: number, W: number, H: number): (p: Point) => Point {
  const m = maskMatrix(t, aspect, W, H);
  return (p) => applyMatrix(m, p);
}

// How a mask joins those before it: 0 the union, 1 the outside of the first,
// 2 cut out of what is joined, 3 the overlap. "intersect" on the first joins as "add".
export function joinCode(mode: string, first: boolean): number {
  if (mode === "subtract") return first ? 1 : 2;
  if (mode === "intersect" && !first) return 3;
  return 0;
}

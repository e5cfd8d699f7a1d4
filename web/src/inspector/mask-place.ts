// Where a clip's masks lie over the viewer's picture: a mask's fractions
// are of the clip's own picture, which its transform (place, size, turn,
// pin and tilts) lays into the frame, so the handles go through that
// transform as the preview does when it draws the mask.
import type { Clip, Mask } from "../lib/records";
import { effectOf, layerAt, type Point } from "../lib/timeline";
import { fitAspect, invert3x3, type Matrix3 } from "../preview/geometry";
import { applyMatrix, maskMatrix } from "../preview/masks";
import { maskBox, type MaskPlace } from "./mask-edit";

export interface PicturePlace {
  // Rows first: from fractions of the clip's picture to pixels of the frame.
  matrix: Matrix3;
  // The picture fitted into the frame before its transform, in pixels.
  fit: [number, number];
}

// The clip's picture at a frame within it, over a W × H frame; aspect is the
// picture's own width over height.
export function picturePlace(clip: Clip, frame: number, fps: number, aspect: number, W: number, H: number): PicturePlace {
  const t = layerAt(clip, frame, fps);
  return { matrix: maskMatrix(t, aspect, W, H), fit: fitAspect(aspect, W, H) };
}

// A point of the picture (fractions) in frame pixels.
export const onFrame = (place: PicturePlace, p: Point): Point => applyMatrix(place.matrix, p);

// A frame pixel as fractions of the clip's picture.
export const onPicture = (place: PicturePlace, p: Point): Point => applyMatrix(invert3x3(place.matrix), p);

// The CSS transform (origin at the top left) that lays an element of the
// fitted picture's size where the clip's picture lies.
export function pictureTransform(place: PicturePlace): string {
  const [fw, fh] = place.fit;
  const m = place.matrix;
  // The matrix read from the element's pixels rather than fractions.
  const [a, b, c, d, e, f, g, h, i] = [m[0] / fw, m[1] / fh, m[2], m[3] / fw, m[4] / fh, m[5], m[6] / fw, m[7] / fh, m[8]];
  return `matrix3d(${[a, d, 0, g, b, e, 0, h, 0, 0, 1, 0, c, f, 0, i].join(",")})`;
}

// A rectangle's or ellipse's two handles in frame pixels: its centre and the
// bottom-right corner of its box, turned with the mask.
export function maskGrips(mask: Mask, at: MaskPlace, place: PicturePlace): { mid: Point; corner: Point } {
  const box = maskBox(mask, at);
  const [fw, fh] = place.fit;
  // A picture not laid out yet has no shape: turn as a square.
  const aspect = fw > 0 && fh > 0 ? fw / fh : 1;
  const r = (at.rot * Math.PI) / 180;
  // Turned in the picture's pixels, as the preview turns the outline.
  const X = (box.w / 2) * aspect;
  const Y = box.h / 2;
  const corner: Point = [at.x + (X * Math.cos(r) - Y * Math.sin(r)) / aspect, at.y + X * Math.sin(r) + Y * Math.cos(r)];
  return { mid: onFrame(place, [at.x, at.y]), corner: onFrame(place, corner) };
}

// Whether the handles must follow the clock: something they are placed by
// changes from frame to frame.
export const movesWithClock = (clip: Clip): boolean =>
  Object.values(clip.anim ?? {}).some((keys) => (keys?.length ?? 0) > 0) || Boolean(effectOf(clip, "shake"));

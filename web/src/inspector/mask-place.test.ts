import { describe, expect, it } from "vitest";
import type { Clip, Layer, Mask } from "../lib/records";
import { clip as aClip } from "../lib/records.fixture";
import { layerAt, type Point } from "../lib/timeline";
import { maskMapping, masksAt } from "../preview/masks";
import { maskAt } from "./mask-edit";
import { maskGrips, onFrame, onPicture, pictureTransform, picturePlace } from "./mask-place";

const [W, H] = [640, 360];
// A 4:3 picture in a 16:9 frame, so the fit is not the frame.
const aspect = 4 / 3;
const rect: Mask = { shape: "rect", x: 0.3, y: 0.6, w: 0.2, h: 0.4, rot: 30 };
const clipWith = (layer: Partial<Layer>, anim: Clip["anim"] = {}): Clip =>
  aClip({ id: "c", track: "V1", src: "s", at: 10, len: 50, masks: [rect], layer: { opacity: 1, scale: 1, ...layer }, anim });

const near = (got: Point, want: Point) => {
  expect(got[0]).toBeCloseTo(want[0], 6);
  expect(got[1]).toBeCloseTo(want[1], 6);
};

const transforms: Array<[string, Clip]> = [
  ["left as it is", clipWith({})],
  ["moved and made smaller", clipWith({ x: 0.25, y: -0.1, scale: 0.5 })],
  ["turned", clipWith({ rot: 90, scale: 0.8 })],
  ["pinned to four corners", clipWith({ pin: [0.1, 0.2, 0.7, 0.1, 0.9, 0.9, 0.2, 0.7] })],
  ["tilted in depth", clipWith({ rot_y: 35, rot_x: -20 })],
  ["moved by keys", clipWith({}, { x: [{ f: 0, v: 0 }, { f: 20, v: 0.4 }], scale: [{ f: 0, v: 1 }, { f: 20, v: 0.5 }] })],
];

describe("the mask handles over the clip's transform", () => {
  it.each(transforms)("sit on the mask as the preview draws it when the clip is %s", (_, clip) => {
    const f = 15;
    const place = picturePlace(clip, f, 25, aspect, W, H);
    const drawn = maskMapping(layerAt(clip, f, 25), aspect, W, H);
    const outline = masksAt(clip.masks!, clip, f, aspect)[0].poly;
    const grips = maskGrips(rect, maskAt(rect, 0, clip.anim, f), place);
    near(grips.mid, drawn([rect.x!, rect.y!]));
    // The preview's third corner is the box's bottom right, turned with the mask.
    near(grips.corner, drawn(outline[2]));
    // A pointer over the frame reads back as the picture's point under it.
    near(onPicture(place, onFrame(place, [0.8, 0.15])), [0.8, 0.15]);
  });

  it("the outline's CSS transform lays the fitted picture's corners where the clip's corners lie", () => {
    const clip = clipWith({ pin: [0.1, 0.2, 0.7, 0.1, 0.9, 0.9, 0.2, 0.7] });
    const place = picturePlace(clip, 0, 25, aspect, W, H);
    const m = pictureTransform(place).match(/matrix3d\((.*)\)/)![1].split(",").map(Number);
    // Column-major 4 × 4 on the element's pixel (x, y, 0, 1).
    const css = ([x, y]: Point): Point => {
      const w = m[3] * x + m[7] * y + m[15];
      return [(m[0] * x + m[4] * y + m[12]) / w, (m[1] * x + m[5] * y + m[13]) / w];
    };
    const [fw, fh] = place.fit;
    expect(place.fit).toEqual([480, 360]);
    near(css([0, 0]), [0.1 * W, 0.2 * H]);
    near(css([fw, 0]), [0.7 * W, 0.1 * H]);
    near(css([fw, fh]), [0.9 * W, 0.9 * H]);
    near(css([fw / 2, fh / 2]), onFrame(place, [0.5, 0.5]));
  });
});

import { describe, expect, it } from "vitest";
import type { Clip, Mask } from "../lib/records";
import { MASK_MIN, maskAt, maskBox, maskChanged, maskEdit, moveMask, movePoint, sizeMask } from "./mask-edit";

const rect: Mask = { shape: "rect", x: 0.5, y: 0.5, w: 0.4, h: 0.2 };
const clip = (masks: Mask[], anim: Clip["anim"] = {}): Clip => ({ id: "c1", track: "V1", src: "s", at: 0, in: 0, len: 50, masks, anim }) as Clip;

describe("where a mask lies", () => {
  it("reads keyed fields at the frame and the mask's own otherwise", () => {
    const anim = { "mask0.x": [{ f: 0, v: 0.2 }, { f: 10, v: 0.6 }], "mask0.s": [{ f: 0, v: 2 }] };
    const place = maskAt(rect, 0, anim, 5);
    expect(place.x).toBeCloseTo(0.4);
    expect(place).toMatchObject({ y: 0.5, s: 2, rot: 0 });
    expect(maskBox(rect, place)).toEqual({ left: place.x - 0.4, top: 0.3, w: 0.8, h: 0.4 });
    expect(maskBox({ shape: "ellipse", s: 0 }, maskAt({ shape: "ellipse", s: 0 }, 0, {}, 0))).toMatchObject({ w: 0.5, h: 0.5 });
  });
});

describe("sizing and moving a mask", () => {
  it("an unkeyed size writes the mask's width and height, a corner on the centre the smallest", () => {
    const sized = maskEdit(clip([rect]), 0, 3, sizeMask(rect, 0, {}, 3, 0.8, 0.7));
    expect(sized.masks[0].w).toBeCloseTo(0.6);
    expect(sized.masks[0].h).toBeCloseTo(0.4);
    expect(sized.anim).toEqual({});
    expect(sizeMask(rect, 0, {}, 3, 0.5, 0.5)).toEqual({ w: MASK_MIN, h: MASK_MIN });
  });

  it("a keyed size puts a Size key at the frame and leaves width and height alone", () => {
    const anim = { "mask0.s": [{ f: 0, v: 1 }, { f: 20, v: 1, ease: "out" }] };
    const c = clip([rect], anim);
    // The corner twice the half diagonal from the centre: size 2.
    const sized = maskEdit(c, 0, 20, sizeMask(rect, 0, anim, 20, 0.5 + 0.4, 0.5 + 0.2));
    expect(sized.masks).toEqual([rect]);
    expect(sized.anim["mask0.s"]).toEqual([{ f: 0, v: 1 }, { f: 20, v: expect.closeTo(2, 9), ease: "out" }]);
    expect(maskEdit(c, 0, 7, sizeMask(rect, 0, anim, 7, 0.5, 0.5)).anim["mask0.s"][1]).toEqual({ f: 7, v: MASK_MIN });
  });

  it("a move keys only the keyed field and writes the other into the mask", () => {
    const anim = { "mask1.x": [{ f: 0, v: 0.1 }], "mask0.y": [{ f: 0, v: 0.9 }] };
    const moved = maskEdit(clip([rect, rect], anim), 1, 4, moveMask(0.3, 0.6));
    expect(moved.anim).toEqual({ "mask1.x": [{ f: 0, v: 0.1 }, { f: 4, v: 0.3 }] });
    expect(moved.masks).toEqual([rect, { ...rect, y: 0.6 }]);
  });

  it("a polygon's point moves alone", () => {
    const poly: Mask = { shape: "poly", points: [[0.1, 0.1], [0.9, 0.1], [0.5, 0.9]] };
    const moved = maskEdit(clip([poly]), 0, 0, movePoint(poly, 2, 0.4, 0.8));
    expect(moved.masks[0].points).toEqual([[0.1, 0.1], [0.9, 0.1], [0.4, 0.8]]);
  });

  it("tells a drag back where it started from a change", () => {
    const anim = { "mask0.x": [{ f: 0, v: 0.5 }] };
    const c = clip([rect], anim);
    expect(maskChanged(maskEdit(c, 0, 0, moveMask(0.5, 0.5)), c)).toBe(false);
    expect(maskChanged(maskEdit(c, 0, 0, moveMask(0.5, 0.4)), c)).toBe(true);
    expect(maskChanged(maskEdit(c, 0, 3, moveMask(0.5, 0.5)), c)).toBe(true);
  });
});

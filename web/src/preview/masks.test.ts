import { describe, expect, it } from "vitest";
import type { Clip, Mask } from "../lib/records";
import { clip as aClip, layer } from "../lib/records.fixture";
import { cornerPoints, type Point } from "../lib/timeline";
import { joinCode, maskMapping, masksAt } from "./masks";

const clip = (masks: Mask[], anim: Clip["anim"] = {}): Clip => aClip({ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100, masks, anim });
const rect = (fields: Partial<Mask> = {}): Mask => ({ shape: "rect", x: 0.5, y: 0.5, w: 0.5, h: 0.5, ...fields });

// Width and height of the box around the points.
const extent = (points: Point[]) => {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return [Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)];
};

describe("masksAt", () => {
  it.each<[string, Mask, Clip["anim"], number]>([
    ["unset opacity is full", rect(), {}, 1],
    ["a stored opacity weighs as stored", rect({ opacity: 0.4 }), {}, 0.4],
    ["unset opacity keyed to 0 still counts as full", rect(), { "mask0.opacity": [{ f: 0, v: 0 }] }, 1],
    ["a stored opacity keyed to 0 is 0", rect({ opacity: 0.4 }), { "mask0.opacity": [{ f: 0, v: 0 }] }, 0],
    ["keys between two values give the value at the frame", rect(), { "mask0.opacity": [{ f: 0, v: 0.2 }, { f: 20, v: 0.6 }] }, 0.4],
  ])("%s", (_, mask, anim, want) => {
    const c = clip([mask], anim);
    expect(masksAt(c.masks!, c, 10, 16 / 9)[0].opacity).toBeCloseTo(want, 9);
  });

  it("reads each mask's keys by its own index, and keys nothing without a clip", () => {
    const c = clip([rect(), rect({ feather: 0.02 })], { "mask1.feather": [{ f: 0, v: 0.1 }], "mask1.x": [{ f: 0, v: 0.25 }] });
    const [first, second] = masksAt(c.masks!, c, 5, 1);
    expect([first.feather, second.feather, second.poly[0][0]]).toEqual([0, 0.1, 0]);
    const unkeyed = masksAt(c.masks!, undefined, 5, 1)[1];
    expect([unkeyed.feather, unkeyed.poly[0][0]]).toEqual([0.02, 0.25]);
  });

  it("a mode left unset adds, and invert is kept", () => {
    const [m] = masksAt([rect({ invert: true })], undefined, 0, 1);
    expect([m.mode, m.invert]).toEqual(["add", true]);
  });
});

describe("maskMapping", () => {
  it("a rectangle of half the picture covers 800 × 450 of a 1600 × 900 frame, and 450 × 800 turned by 90°", () => {
    const map = maskMapping(layer({}), 16 / 9, 1600, 900);
    for (const [rot, want] of [[0, [800, 450]], [90, [450, 800]]] as const) {
      const [m] = masksAt([rect({ rot })], undefined, 0, 16 / 9);
      const got = extent(m.poly.map(map));
      expect(got[0]).toBeCloseTo(want[0], 6);
      expect(got[1]).toBeCloseTo(want[1], 6);
    }
  });

  it("a mask shrinks and moves with a clip scaled to 50% and moved right", () => {
    const map = maskMapping(layer({ scale: 0.5, x: 0.25 }), 16 / 9, 1600, 900);
    const [m] = masksAt([rect()], undefined, 0, 16 / 9);
    const placed = m.poly.map(map);
    expect(extent(placed)).toEqual([400, 225]);
    // The picture's middle lands at the clip's new centre.
    expect(map([0.5, 0.5])).toEqual([1200, 450]);
  });

  it("a mask on a clip turned in perspective follows the turned corners", () => {
    const t = layer({ rot_y: 30 });
    const map = maskMapping(t, 16 / 9, 1600, 900);
    const corners = cornerPoints(t, 1600, 900, 1600, 900);
    ([[0, 0], [1, 0], [1, 1], [0, 1]] as Point[]).forEach((p, i) => {
      expect(map(p)[0]).toBeCloseTo(corners[i][0], 6);
      expect(map(p)[1]).toBeCloseTo(corners[i][1], 6);
    });
  });

  it("a picture of another aspect is fitted first: a square picture's full width is the frame's height", () => {
    const map = maskMapping(layer({}), 1, 1600, 900);
    expect([map([0, 0]), map([1, 1])]).toEqual([[350, 0], [1250, 900]]);
  });
});

it.each<[string, boolean, number]>([
  ["add", true, 0], ["add", false, 0], ["subtract", true, 1], ["subtract", false, 2],
  ["intersect", true, 0], ["intersect", false, 3], ["other", false, 0],
])("joinCode of %s (first: %s) is %i", (mode, first, want) => expect(joinCode(mode, first)).toBe(want));

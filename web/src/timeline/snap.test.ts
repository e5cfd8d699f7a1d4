import { describe, expect, it } from "vitest";
import { clip, timeline } from "../lib/records.fixture";
import { pickSnap, snapPoints, snapTo } from "./snap";

describe("snapTo", () => {
  it.each([
    ["a point 3 frames away at 2 px a frame (6 px) snaps", 100, [103], 2, {}, 103],
    ["a point 4 frames away at 2 px a frame (8 px) does not", 100, [104], 2, {}, 100],
    ["the nearest point wins", 100, [105, 98, 102], 1, {}, 98],
    ["of equally near points the first met wins", 100, [103, 97], 1, {}, 103],
    ["the dragged edge's own place never counts", 100, [101, 104], 1, { from: 101 }, 104],
    ["a wider snap distance reaches further", 100, [112], 1, { px: 16 }, 112],
    ["a point below lo is not considered and the result is clamped", 9, [8], 1, { lo: 10 }, 10],
    ["a point above hi is not considered", 50, [52], 1, { hi: 51 }, 50],
  ])("%s", (_, v, points, ppf, options, want) => {
    expect(snapTo(v, points, ppf, true, options)).toBe(want);
  });

  it("without snapping only clamps", () => {
    expect(snapTo(100, [101], 2, false)).toBe(100);
    expect(snapTo(3, [10], 2, false, { lo: 10, hi: 20 })).toBe(10);
    expect(snapTo(30, [], 2, false, { lo: 10, hi: 20 })).toBe(20);
  });
});

describe("pickSnap", () => {
  it.each([
    ["the head did not snap: the tail's move", 5, 5, 7, 7],
    ["both snapped, the head nearer", 5, 4, 7, 4],
    ["both snapped, the tail nearer", 5, 2, 6, 6],
    ["the tail did not snap: the head's move", 5, 9, 5, 9],
    ["equally near: the head", 5, 3, 7, 3],
  ])("%s", (_, raw, head, tail, want) => {
    expect(pickSnap(raw, head, tail)).toBe(want);
  });
});

describe("snapPoints", () => {
  it("takes clip heads and ends, markers and set extra frames, skipping excluded clips", () => {
    const tl = timeline({
      clips: [clip({ id: "a", at: 0, len: 10 }), clip({ id: "b", at: 10, len: 5 }), clip({ id: "c", at: 40, len: 2 })],
      markers: [{ id: "m", at: 33, name: "" }],
    });
    expect([...snapPoints(tl, ["c"], [7.6, null, undefined])].sort((x, y) => x - y)).toEqual([0, 8, 10, 15, 33]);
  });
});

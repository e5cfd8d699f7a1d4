import { describe, expect, it } from "vitest";
import type { Mask } from "../lib/records";
import { clip, timeline, title, track } from "../lib/records.fixture";
import { followCandidates, followRange, followRegion, middleRegion } from "./follow";

describe("followRange", () => {
  // This clip [20, 60); the followed clip starts at `at` with its `in` 100 and `len` frames.
  const own = clip({ id: "own", at: 20, len: 40 });
  it.each([
    ["under the whole clip, playhead inside", 0, 100, 30, { from: 120, to: 159, at: 130 }],
    ["playhead before the clip", 0, 100, 5, { from: 120, to: 159, at: 120 }],
    ["playhead after the clip", 0, 100, 90, { from: 120, to: 159, at: 159 }],
    ["starting after this clip", 30, 100, 0, { from: 100, to: 129, at: 100 }],
    ["ending before this clip ends", 0, 35, 50, { from: 120, to: 134, at: 134 }],
    ["a fractional playhead", 0, 100, 29.6, { from: 120, to: 159, at: 130 }],
  ])("%s", (_, at, len, playhead, want) => {
    const followed = clip({ id: "f", src: "s9", at, in: 100, len });
    expect(followRange(own, followed, playhead)).toEqual({ src: "s9", ...want });
  });

  it("a clip followed in itself reads its own source frames", () => {
    const self = clip({ id: "c", src: "s1", at: 50, in: 10, len: 25 });
    expect(followRange(self, self, 60)).toEqual({ src: "s1", from: 10, to: 34, at: 20 });
  });
});

describe("followRegion", () => {
  const rect: Mask = { shape: "rect", x: 0.3, y: 0.6, w: 0.1, h: 0.4 };
  it.each<[string, Mask[] | undefined, object]>([
    ["no masks: the middle of the frame", undefined, middleRegion],
    ["a rectangle: its box", [rect, { shape: "ellipse", x: 0.9 }], { x: 0.3, y: 0.6, w: 0.1, h: 0.4 }],
    ["an ellipse without a size", [{ shape: "ellipse", x: 0.25 }], { x: 0.25, y: 0.5, w: 0.2, h: 0.2 }],
    ["a shape: its points' bounds", [{ shape: "poly", points: [[0.6, 0.2], [0.9, 0.3], [0.7, 0.5]] }], { x: 0.75, y: 0.35, w: 0.3, h: 0.3 }],
    ["a shape with no points", [{ shape: "poly", points: [] }], middleRegion],
    ["a shape on one line keeps a size", [{ shape: "poly", points: [[0.2, 0.4], [0.6, 0.4]] }], { x: 0.4, y: 0.4, w: 0.4, h: 0.2 }],
  ])("%s", (_, masks, want) => {
    const got = followRegion(masks);
    for (const [k, v] of Object.entries(want)) expect(got[k as keyof typeof got]).toBeCloseTo(v as number, 9);
  });
});

describe("followCandidates", () => {
  const tl = timeline({
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })],
    clips: [
      clip({ id: "under", track: "V1", src: "s1", at: 0, len: 50 }),
      clip({ id: "touching", track: "V1", src: "s1", at: 50, len: 50 }),
      clip({ id: "sound", track: "A1", src: "s1", at: 0, len: 50 }),
      clip({ id: "other-title", track: "V2", src: "", at: 0, len: 20, title: title({ text: "x" }) }),
      clip({ id: "t", track: "V2", src: "", at: 10, len: 40, title: title({ text: "Hi" }) }),
    ],
  });
  it("a title is offered the followable picture clips under it in time only", () => {
    expect(followCandidates(tl, tl.clips[4]).map((c) => c.id)).toEqual(["under"]);
  });
  it("a clip with nothing over it in time has no candidates", () => {
    expect(followCandidates(tl, tl.clips[1]).map((c) => c.id)).toEqual([]);
  });
});

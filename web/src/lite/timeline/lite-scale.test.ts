import { describe, expect, it } from "vitest";
import { clip, timeline, track } from "../../lib/records.fixture";
import { liteClipBox, liteRows, liteScale, liteTicks, minutesText, rippleShift, sliderOfZoom, zoomOfSlider, type ClipDrag } from "./lite-scale";

const tracks = [
  track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "V3", kind: "video" }),
  track({ id: "A1", kind: "audio" }), track({ id: "A2", kind: "audio" }),
];

describe("the Lite scale", () => {
  it("fits ten seconds plus 12 % of an empty timeline, and the whole of a longer one", () => {
    const empty = liteScale(timeline({ fps: 30, tracks, clips: [] }), 824, 1);
    expect(empty.span).toBeCloseTo(336);
    expect(empty.ppf).toBeCloseTo(800 / 336);
    const long = liteScale(timeline({ fps: 25, tracks, clips: [clip({ track: "V1", at: 0, len: 1000 })] }), 824, 2);
    expect(long.ppf).toBeCloseTo((800 / 1120) * 2);
    expect(long.laneWidth).toBeCloseTo(24 + 1120 * long.ppf);
  });

  it("the slider's ends are zoom 1 and zoom 40", () => {
    expect(zoomOfSlider(0)).toBe(1);
    expect(zoomOfSlider(1)).toBeCloseTo(40);
    expect(sliderOfZoom(40)).toBeCloseTo(1);
  });

  it("ticks the first step at least 70 px wide, labelled in minutes and seconds", () => {
    expect(liteTicks(30, 800 / 336, 336)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    expect(liteTicks(25, 0.01, 100_000).slice(0, 3)).toEqual([0, 300, 600]);
    expect(liteTicks(25, 0.001, 100_000).slice(0, 2)).toEqual([0, 600]);
    expect(["0:05", "1:30", "12:00"]).toEqual([5, 90, 720].map(minutesText));
  });
});

describe("the Lite rows", () => {
  it("shows only the tracks that hold clips: other video last first, V1, then audio in order", () => {
    const tl = timeline({ tracks, clips: [clip({ track: "A2" }), clip({ track: "V2" }), clip({ track: "V3" })] });
    const { rows, height } = liteRows(tl);
    expect(rows.map((r) => [r.track.id, r.top, r.h])).toEqual([["V3", 26, 30], ["V2", 64, 30], ["V1", 102, 64], ["A2", 174, 30]]);
    expect(height).toBe(174 + 30 + 4 + 12);
  });

  it("keeps a V1 row when the timeline has no such track", () => {
    expect(liteRows(timeline({ tracks: [], clips: [] })).rows.map((r) => r.track.id)).toEqual(["V1"]);
  });
});

describe("a dragged clip's box", () => {
  const trimmed = clip({ id: "a", track: "V1", at: 0, len: 50 });
  const later = clip({ id: "b", track: "V1", at: 50, len: 50 });
  const drag = (mode: ClipDrag["mode"], dx: number, ripple: boolean): ClipDrag => ({ id: "a", mode, x0: 0, dx, f: 0, moved: true, ripple, row: "V1" });

  it.each([
    ["move", false, { left: 22, width: 100 }],
    ["head", true, { left: 12, width: 90 }],
    ["head", false, { left: 22, width: 90 }],
    ["tail", true, { left: 12, width: 110 }],
  ] as const)("%s (rippling %s)", (mode, ripple, box) => {
    expect(liteClipBox(trimmed, 12, 2, drag(mode, 10, ripple))).toEqual(box);
  });

  it("draws the later V1 clips shifted while a V1 trim ripples, and never before the drag moved", () => {
    expect(rippleShift(later, trimmed, drag("head", 20, true))).toBe(-20);
    expect(rippleShift(later, trimmed, drag("tail", 20, true))).toBe(20);
    expect(rippleShift(later, trimmed, drag("tail", 20, false))).toBe(0);
    expect(rippleShift(later, trimmed, { ...drag("tail", 20, true), moved: false })).toBe(0);
    expect(liteClipBox(trimmed, 12, 2, { ...drag("move", 10, false), moved: false })).toEqual({ left: 12, width: 100 });
  });
});

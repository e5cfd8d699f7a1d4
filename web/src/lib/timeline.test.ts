import { describe, expect, it } from "vitest";
import type { Clip, Timeline } from "./records";
import { clip as aClip, effect, layer, source, timeline, title, track } from "./records.fixture";
import {
  clipAfter, clipBefore, clipWithLinks, cornerPoints, cutPoints, dissolveSplit, ease, gradeMatrix, handles,
  isAnimated, layerAt, secondsText, sourceFrameAt, sourceFramesUsed, sourceLength, sourceLengthAtLeastOne,
  readTimeCode, spokenLines, timeCode, timelineLength, timelineTimeCode, topPictureClipAt, valueAt,
} from "./timeline";

const clip = (fields: Partial<Clip>): Clip => aClip({ id: "c", track: "V1", at: 0, in: 0, len: 10, ...fields });

describe("ease", () => {
  it.each([
    ["linear", 0.25, 0.25],
    ["in", 0.5, 0.125],
    ["out", 0.5, 0.875],
    ["inout", 0.25, 0.0625],
    ["inout", 0.75, 0.9375],
    ["hold", 0.999, 0],
    ["hold", 1, 1],
    ["back", 1, 1],
    ["linear", -2, 0],
    ["in", 3, 1],
  ])("%s at %s is %s", (kind, t, want) => {
    expect(ease(kind, t)).toBeCloseTo(want, 10);
  });

  it("back overshoots past 1 before settling on it", () => {
    expect(ease("back", 0)).toBeCloseTo(0, 10);
    expect(ease("back", 0.9)).toBeGreaterThan(1);
  });
});

describe("value at frame", () => {
  const keys = [
    { f: 0, v: 0, ease: "linear" },
    { f: 10, v: 10, ease: "hold" },
    { f: 20, v: 20 },
  ];
  it.each([
    [-5, 0],
    [5, 5],
    [10, 10],
    [19, 10],
    [20, 20],
    [99, 20],
  ])("at %s is %s", (frame, want) => {
    expect(valueAt(keys, frame, -1)).toBe(want);
  });

  it("no keys give the fallback", () => {
    expect(valueAt([], 3, 7)).toBe(7);
    expect(valueAt(undefined, 3, 7)).toBe(7);
  });

  it("two keys on the same frame: the later key applies from that frame on", () => {
    const same = [{ f: 0, v: 0 }, { f: 5, v: 1 }, { f: 5, v: 9 }, { f: 10, v: 9 }];
    expect(valueAt(same, 5, -1)).toBe(9);
    expect(valueAt(same, 4, -1)).toBeCloseTo(0.8);
  });
});

describe("source frames", () => {
  it("a reversed clip runs backwards through its source", () => {
    const reversed = clip({ speed: -1, in: 10, len: 5 });
    expect([0, 1, 2, 3, 4].map((o) => sourceFrameAt(reversed, o))).toEqual([14, 13, 12, 11, 10]);
  });

  it("steps at 2x speed hold each frame for three offsets", () => {
    const stepped = clip({ speed: 2, in: 0, fx: [{ kind: "steps", amount: 1, speed: 3 }] });
    expect([0, 1, 2, 3, 4, 5, 6].map((o) => sourceFrameAt(stepped, o))).toEqual([0, 0, 0, 6, 6, 6, 12]);
  });

  it.each([
    ["freeze", clip({ freeze: true, in: 7, speed: 2 }), 4, 7, 1],
    ["half speed", clip({ speed: 0.5, in: 2 }), 4, 4, 5],
    ["constant speed keys of 2", clip({ anim: { speed: [{ f: 0, v: 2 }] } }), 3, 6, 20],
    ["speed ramp 1 to 3", clip({ len: 4, anim: { speed: [{ f: 0, v: 1 }, { f: 4, v: 3 }] } }), 4, 8, 8],
  ])("%s", (_, c, offset, frame, used) => {
    expect(sourceFrameAt(c, offset)).toBeCloseTo(frame, 6);
    expect(sourceFramesUsed(c)).toBe(used);
  });
});

describe("source lengths and handles", () => {
  it.each([
    ["no source", undefined, 30, 0],
    ["still at any rate", source({ still: true, frames: 1, fps: 25 }), 24, 4194304],
    ["same rate", source({ frames: 100, fps: 30 }), 30, 100],
    ["near rate", source({ frames: 100, fps: 29.9995 }), 30, 100],
    ["25 to 50", source({ frames: 101, fps: 25 }), 50, 202],
    ["no rate", source({ frames: 50 }), 30, 50],
  ])("%s", (_, source, rate, want) => {
    expect(sourceLength(source, rate)).toBe(want);
  });

  it("length at least one never falls to zero", () => {
    expect(sourceLengthAtLeastOne(source({ frames: 0, fps: 30 }), 30)).toBe(1);
    expect(sourceLengthAtLeastOne(source({ frames: 60, fps: 30 }), 24)).toBe(48);
  });

  const sources = { s: source({ frames: 100, fps: 30 }) };
  it.each([
    ["plain", clip({ src: "s", in: 20, len: 30 }), 20, 50],
    ["double speed", clip({ src: "s", in: 20, len: 30, speed: 2 }), 10, 10],
    ["reverse", clip({ src: "s", in: 20, len: 30, speed: -1 }), 50, 20],
    ["unknown source", clip({ src: "x", in: 5, len: 10 }), 5, 0],
    ["title", clip({ title: title({ text: "Hi" }) }), 1048576, 1048576],
  ])("%s", (_, c, before, after) => {
    expect(handles(c, sources, 30)).toEqual({ before, after });
  });

  it.each([
    ["ample handles", 100, { before: 4, after: 5 }],
    ["two frames of handle after the cut", 52, { before: 7, after: 2 }],
  ])("dissolve of 9 with %s", (_, frames, want) => {
    const srcs = { a: source({ frames, fps: 30 }), b: source({ frames: 100, fps: 30 }) };
    const previous = clip({ id: "p", src: "a", at: 0, in: 20, len: 30 });
    const next = clip({ id: "n", src: "b", at: 30, in: 40, len: 30, dissolve: 9 });
    expect(dissolveSplit(previous, next, srcs, 30)).toEqual(want);
  });

  it("no previous clip or no dissolve splits nothing", () => {
    expect(dissolveSplit(undefined, clip({ dissolve: 5 }), {}, 30)).toEqual({ before: 0, after: 0 });
    expect(dissolveSplit(clip({}), clip({ dissolve: 0 }), {}, 30)).toEqual({ before: 0, after: 0 });
  });
});

describe("layers", () => {
  it("a flat layer's corners at scale 0.5 sit around the offset centre", () => {
    const corners = cornerPoints(layer({ scale: 0.5, x: 0.25, y: 0 }), 100, 50, 200, 100);
    expect(corners).toEqual([[125, 37.5], [175, 37.5], [175, 62.5], [125, 62.5]]);
  });

  it("a pin places the corners in frame fractions", () => {
    const corners = cornerPoints(layer({ pin: [0.1, 0.2, 0.9, 0.2, 0.9, 0.8, 0.1, 0.8] }), 1, 1, 100, 50);
    expect(corners.map(([x, y]) => [Math.round(x), Math.round(y)])).toEqual([[10, 10], [90, 10], [90, 40], [10, 40]]);
  });

  it("turning about the vertical axis brings the near side closer", () => {
    const [tl, tr, br] = cornerPoints(layer({ rot_y: 30 }), 100, 100, 100, 100);
    expect(tr[1] - br[1]).not.toBeCloseTo(tl[1] - br[1]);
    expect(Math.abs(tl[0] - 50)).not.toBeCloseTo(Math.abs(tr[0] - 50));
  });

  it("rotation by 90 degrees in the plane turns top-left to top-right", () => {
    const [tl] = cornerPoints(layer({ rot: 90 }), 100, 100, 100, 100);
    expect(tl[0]).toBeCloseTo(100);
    expect(tl[1]).toBeCloseTo(0);
  });

  it("layer at frame keys values, pins and shake", () => {
    const c = clip({
      layer: layer({ scale: 2, x: 0.1 }),
      anim: { x: [{ f: 0, v: 0 }, { f: 10, v: 1 }], pin0x: [{ f: 0, v: 0.5 }] },
    });
    const placed = layerAt(c, 5, 30);
    expect(placed).toMatchObject({ scale: 2, x: 0.5, y: 0, rot: 0, opacity: 1, persp: 0 });
    expect(placed.pin).toEqual([0.5, 0, 1, 0, 1, 1, 0, 1]);
    const shaken = layerAt(clip({ fx: [{ kind: "shake", amount: 1, speed: 12 }] }), 3, 30);
    expect(shaken.x).not.toBe(0);
    expect(layerAt(clip({ fx: [{ kind: "shake", amount: 0 }] }), 3, 30).x).toBe(0);
  });

  it("is animated needs two keys or a shake", () => {
    expect(isAnimated(clip({ anim: { x: [{ f: 0, v: 1 }] } }))).toBe(false);
    expect(isAnimated(clip({ anim: { pin2y: [{ f: 0, v: 1 }, { f: 2, v: 0 }] } }))).toBe(true);
    expect(isAnimated(clip({ fx: [effect({ kind: "shake" })] }))).toBe(true);
  });
});

describe("timeline lookups", () => {
  const tl: Timeline = timeline({
    fps: 24,
    start: 86400,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "V3", kind: "video", off: true }), track({ id: "A1", kind: "audio" })],
    clips: [
      clip({ id: "a", track: "V1", at: 0, len: 10, link: "L" }),
      clip({ id: "b", track: "V1", at: 10, len: 5 }),
      clip({ id: "t", track: "V2", at: 0, len: 20, title: title({ text: "x" }) }),
      clip({ id: "o", track: "V2", at: 2, len: 3, off: true }),
      clip({ id: "u", track: "V3", at: 0, len: 20 }),
      clip({ id: "s", track: "A1", at: 0, len: 12, link: "L", src: "snd", in: 100 }),
    ],
  });

  it("top picture clip skips titles, off clips and off tracks", () => {
    expect(topPictureClipAt(tl, 3)?.id).toBe("a");
    expect(topPictureClipAt(tl, 12)?.id).toBe("b");
    expect(topPictureClipAt(tl, 30)).toBeUndefined();
  });

  it("neighbours, links, length and cuts", () => {
    expect(clipBefore(tl, tl.clips[1])?.id).toBe("a");
    expect(clipAfter(tl, tl.clips[0])?.id).toBe("b");
    expect(clipBefore(tl, tl.clips[0])).toBeUndefined();
    expect(clipWithLinks(tl, "a").map((c) => c.id)).toEqual(["a", "s"]);
    expect(clipWithLinks(tl, "zz")).toEqual([]);
    expect(timelineLength(tl)).toBe(20);
    expect(timelineLength(timeline())).toBe(0);
    expect(cutPoints(tl, ["V1"])).toEqual([0, 10, 15]);
    expect(cutPoints(tl)).toEqual([0, 2, 5, 10, 12, 15, 20]);
  });

  it("spoken lines clip to the clip and drop short overlaps", () => {
    const sources = {
      snd: source({
        lines: [
          { in: 90, out: 103, text: "cut short" },
          { in: 104, out: 110, text: "whole" },
          { in: 109, out: 130, text: "three frames" },
        ],
      }),
    };
    expect(spokenLines(tl, sources)).toEqual([
      { clip: "s", at: 4, len: 6, text: "whole" },
    ]);
    const sources2 = { snd: source({ lines: [{ in: 96, out: 108, text: "both ends" }] }) };
    expect(spokenLines(tl, sources2)).toEqual([{ clip: "s", at: 0, len: 8, text: "both ends" }]);
  });

  it("timeline time code starts at the timeline's start", () => {
    expect(timelineTimeCode(tl, 24)).toBe("01:00:01:00");
  });
});

describe("time codes", () => {
  it.each([
    [-1, 24, "-00:00:00:01"],
    [90000, 29.97, "00:50:00:00"],
    [48, 0, "00:00:02:00"],
    [48, undefined, "00:00:02:00"],
    [25 * 3600 * 25, 25, "25:00:00:00"],
    [12.6, 24, "00:00:00:13"],
  ])("%s at %s is %s", (frame, rate, want) => {
    expect(timeCode(frame, rate)).toBe(want);
  });

  it.each<[string, number | undefined, number | "frames" | "unreadable"]>([
    ["00:01:02:03", 25, (62 * 25) + 3],
    [" 01:00:00:00 ", 24, 3600 * 24],
    ["2:10", 25, 60],
    ["01;00;00;00", 29.97, 3600 * 30],
    ["1000", 25, 250],
    ["5", 25, 5],
    ["00:00:01:25", 25, "frames"],
    ["00:60:00:00", 25, "unreadable"],
    ["1:2:3:4:5", 25, "unreadable"],
    ["1m", 25, "unreadable"],
    ["-00:00:01:00", 25, "unreadable"],
    ["", 25, "unreadable"],
  ])("%j typed at %s reads %j", (text, rate, want) => {
    expect(readTimeCode(text, rate)).toBe(want);
  });

  it("a time code read back is the frame it was written from", () => {
    for (const [frame, rate] of [[0, 25], [90000, 29.97], [123457, 24]]) expect(readTimeCode(timeCode(frame, rate), rate)).toBe(frame);
  });

  it("seconds text rounds to a tenth", () => {
    expect(secondsText(45, 30)).toBe("1.5 s");
    expect(secondsText(10, 0)).toBe("0.3 s");
  });
});

describe("grade matrix", () => {
  const apply = (m: number[][], rgb: number[]) => m.map((row) => row[0] * rgb[0] + row[1] * rgb[1] + row[2] * rgb[2] + row[3]);

  it("no grade is the identity", () => {
    expect(gradeMatrix(undefined)).toEqual([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0]]);
  });

  it.each([
    ["exposure +1 doubles", { exposure: 1 }, [0.25, 0.5, 0.1], [0.5, 1, 0.2]],
    ["saturation -1 leaves luma grey", { saturation: -1 }, [1, 0, 0], [0.2126, 0.2126, 0.2126]],
    ["contrast +1 keeps mid grey", { contrast: 1 }, [0.5, 0.5, 0.5], [0.5, 0.5, 0.5]],
    ["contrast +1 spreads", { contrast: 1 }, [0.75, 0.25, 0.5], [1, 0, 0.5]],
    ["warm temperature", { temp: 1 }, [1, 1, 1], [1.2, 1, 0.8]],
    ["exposure then contrast", { exposure: 1, contrast: 1 }, [0.25, 0.25, 0.25], [0.5, 0.5, 0.5]],
    ["hue leaves grey alone", { hue: 120 }, [0.4, 0.4, 0.4], [0.4, 0.4, 0.4]],
  ])("%s", (_, grade, rgb, want) => {
    apply(gradeMatrix(grade), rgb).forEach((v, i) => expect(v).toBeCloseTo(want[i], 3));
  });
});

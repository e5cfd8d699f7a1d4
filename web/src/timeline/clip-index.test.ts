import { describe, expect, it } from "vitest";
import type { Clip } from "../lib/records";
import { clip, timeline } from "../lib/records.fixture";
import { clipIndex, clipsIn, timelineIndex } from "./clip-index";

const c = (id: string, track: string, at: number, len: number): Clip => clip({ id, track, at, len });

const plain = (clips: readonly Clip[], from: number, to: number) => clips.filter((x) => x.at <= to && x.at + x.len >= from);

// Unsorted, on two tracks, with a long clip under short ones, a zero-length
// one, neighbours sharing a cut and a track of its own far away.
const mixed = [
  c("b", "V1", 100, 50), c("a", "V1", 0, 100), c("long", "V1", 20, 400), c("zero", "V1", 150, 0),
  c("s1", "A1", 150, 10), c("s0", "A1", 0, 150), c("same1", "A1", 150, 10), c("far", "V2", 10_000, 5),
];

describe("clips in a time window", () => {
  it.each([
    ["an empty timeline", [], 0, 100],
    ["a window touching a clip's end", mixed, 100, 120],
    ["a window touching a clip's start", mixed, -50, 0],
    ["a window of one frame at a cut", mixed, 150, 150],
    ["a window before everything", mixed, -500, -1],
    ["a window after everything", mixed, 20_000, 30_000],
    ["a window inside a long clip only", mixed, 300, 310],
    ["a window in a gap of every track", mixed, 500, 9_000],
    ["a window meeting a long clip's tail and a far track", mixed, 420, 10_002],
    ["a window over all", mixed, -1e9, 1e9],
    ["a window with fractional edges", mixed, 149.5, 150.25],
    ["a reversed window", mixed, 200, 100],
  ])("%s gives what a plain filter gives, in list order", (_, clips, from, to) => {
    const want = plain(clips, from, to).map((x) => x.id);
    expect(clipsIn(clipIndex(clips), from, to).map((x) => x.id)).toEqual(want);
  });

  it("agrees with a plain filter over every window of a generated timeline", () => {
    const clips: Clip[] = [];
    for (let i = 0; i < 60; i++) clips.push(c(`c${i}`, `T${i % 3}`, (i * 37) % 500, (i * 13) % 40));
    const index = clipIndex(clips);
    for (let from = -20; from < 560; from += 7) {
      for (const span of [0, 3, 45, 300]) {
        expect(clipsIn(index, from, from + span)).toEqual(plain(clips, from, from + span));
      }
    }
  });

  it("is made once per timeline record", () => {
    const tl = timeline({ clips: mixed });
    expect(timelineIndex(tl)).toBe(timelineIndex(tl));
    expect(timelineIndex({ ...tl })).not.toBe(timelineIndex(tl));
  });
});

import { describe, expect, it } from "vitest";
import { clip, timeline, title, track } from "../lib/records.fixture";
import type { Clip } from "../lib/records";
import { textFit } from "./text-fit";

const s = 25;
const tracks = [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "V3", kind: "video" }), track({ id: "A1", kind: "audio" })];
const cut = clip({ id: "v", track: "V1", at: 0, len: 4 * s });
const words = (id: string, at: number, len: number, on = "V2"): Clip => clip({ id, track: on, at, len, title: title({ text: id }) });
const fit = (...clips: Clip[]) => textFit(timeline({ fps: s, tracks, clips: [cut, ...clips] }));

describe("the text fit after V1 was cut to 4 s", () => {
  it("moves a 10 s title that starts past the cut to end there, keeping 4 s", () => {
    expect(fit(words("t", 6 * s, 10 * s))).toEqual({
      commands: [{ op: "trim", clip: "t", edge: "tail", delta: -6 * s }, { op: "move", clip: "t", at: 0 }],
      dropped: 0,
    });
  });

  it("trims one that starts inside the cut to end at it", () => {
    expect(fit(words("t", 2 * s, 10 * s))).toEqual({ commands: [{ op: "trim", clip: "t", edge: "tail", delta: -8 * s }], dropped: 0 });
  });

  it("moves a second title onto the next free row, and drops one with no room", () => {
    const held = timeline({ fps: s, tracks: [...tracks.slice(0, 2), track({ id: "V3", kind: "video", lock: true })], clips: [cut, words("a", s, 5 * s), words("b", 5 * s, s)] });
    expect(textFit(held)).toEqual({ commands: [{ op: "trim", clip: "a", edge: "tail", delta: -2 * s }, { op: "delete", clips: ["b"] }], dropped: 1 });
    expect(fit(words("a", s, 5 * s), words("b", 5 * s, s))).toEqual({
      commands: [{ op: "trim", clip: "a", edge: "tail", delta: -2 * s }, { op: "move", clip: "b", at: 3 * s, track: "V3" }],
      dropped: 0,
    });
  });

  it("leaves texts inside the cut and clips that are not text alone", () => {
    expect(fit(words("t", 0, 2 * s), clip({ id: "p", track: "V2", at: 5 * s, len: s, src: "s1" }))).toEqual({ commands: [], dropped: 0 });
  });
});

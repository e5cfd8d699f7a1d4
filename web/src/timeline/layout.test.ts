import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialState, merge } from "../state/store";
import { clip, source, timeline, track } from "../lib/records.fixture";
import type { Proposal } from "../state/store";
import { initialView, setView } from "../view/view";
import { canvasSize, clampPpf, fitPpf, rowAt, rowsOf } from "./layout";
import { poolCommand, withoutCommand } from "./pool-drop";
import { proposalMarks } from "./timeline-panel";

const tl = timeline({
  fps: 30,
  tracks: [track({ id: "V1", kind: "video" }), track({ id: "A1", kind: "audio" }), track({ id: "V2", kind: "video" }), track({ id: "A2", kind: "audio" })],
  clips: [clip({ id: "c", track: "V1", at: 100, len: 200 })],
});

describe("the timeline's layout", () => {
  it("puts the last video track on top, then the audio tracks in order, under the ruler", () => {
    const rows = rowsOf(tl);
    expect(rows.map((r) => [r.track.id, r.top, r.h])).toEqual([["V2", 36, 54], ["V1", 90, 54], ["A1", 144, 46], ["A2", 190, 46]]);
    expect([rowAt(rows, 35), rowAt(rows, 36)?.track.id, rowAt(rows, 235)?.track.id, rowAt(rows, 236)]).toEqual([undefined, "V2", "A2", undefined]);
    expect(canvasSize(tl, 2, 300, rows)).toEqual({ w: 300 * 2 + 400, h: 36 + 200 + 22 + 8 });
  });

  it.each([
    ["a timeline fits its length", tl, 1040, 1000 / 300],
    ["an empty one fits one minute", { ...tl, clips: [] }, 1840, 1],
    ["no closer than 24 px a frame", { ...tl, clips: [clip({ at: 0, len: 2 })] }, 1040, 24],
  ])("%s", (_, t, width, want) => {
    expect(fitPpf(width, t)).toBeCloseTo(want);
  });

  it("the zoom stays within 0.02 and 24", () => {
    expect([clampPpf(100), clampPpf(0.001), clampPpf(3)]).toEqual([24, 0.02, 3]);
  });
});

describe("drops from the media pool", () => {
  beforeEach(() => {
    merge({ ...initialState(), tl, sources: { s: source({ id: "s", name: "Shot", fps: 60, frames: 600 }) } });
    setView({ ...initialView(), recIn: undefined, recOut: undefined });
  });
  afterEach(() => setView(initialView()));

  it.each([
    ["on a video row: picture there, sound to the destination", { row: tl.tracks[2] }, {}, { v: "V2", a: "A1" }],
    ["on an audio row with no video destination", { row: tl.tracks[3] }, { v: null }, { v: "-", a: "A2" }],
    ["off the rows, with Ctrl: an insert to the destinations", { row: undefined, insert: true }, {}, { op: "insert", v: "V1", a: "A1" }],
  ])("%s", (_, drop, view, want) => {
    setView(view);
    expect(poolCommand({ id: "s", frame: 97, ppf: 1, insert: false, ...drop })).toEqual({
      op: "overwrite", src: "s", in: 0, len: 300, at: 100, ...want,
    });
  });

  it("an unknown source makes no command; the engine's command prefix leaves its sentence", () => {
    expect(poolCommand({ id: "gone", frame: 0, ppf: 1, insert: false, row: undefined })).toBeUndefined();
    expect(withoutCommand("op 0 (overwrite): the track V9 does not exist")).toBe("the track V9 does not exist");
  });
});

describe("proposal marks", () => {
  const shown = (effects: unknown) => proposalMarks({ id: "p1", effects } as Proposal);
  it("added and changed clips are changed; moved ones only while six or fewer moved", () => {
    const few = shown({ added: ["a"], changed: ["b"], moved: ["c"] });
    expect(["a", "b", "c", "d"].map(few)).toEqual(["changed", "changed", "moved", undefined]);
    const many = shown({ moved: ["1", "2", "3", "4", "5", "6", "7"] });
    expect(many("1")).toBeUndefined();
    expect(proposalMarks(undefined)("a")).toBeUndefined();
  });
});

import { describe, expect, it } from "vitest";
import { clip, source, timeline, track } from "../lib/records.fixture";
import type { Clip, Timeline, Track } from "../lib/records";
import { pendingCommand, pressOn, previewGeometry, trimReadout, type GestureScene, type PendingEdit, type Press, type Tool } from "./gestures";

// V1: a [0,100) b [100,200), a linked to its sound on A1; c on V2 [300,340).
// The source holds 1000 frames: a starts at source frame 50, b at 400.
const tracks: Track[] = [
  track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "V3", kind: "video", lock: true }),
  track({ id: "A1", kind: "audio" }),
];
const clips: Clip[] = [
  clip({ id: "a", track: "V1", src: "s", at: 0, in: 50, len: 100, link: "l1" }),
  clip({ id: "as", track: "A1", src: "s", at: 0, in: 50, len: 100, link: "l1" }),
  clip({ id: "b", track: "V1", src: "s", at: 100, in: 400, len: 100 }),
  clip({ id: "c", track: "V2", src: "s", at: 300, in: 0, len: 40 }),
];
const tl: Timeline = timeline({ id: "t", fps: 25, tracks, clips });
const sources = { s: source({ id: "s", fps: 25, frames: 1000 }) };

const scene = (fields: Partial<GestureScene> = {}): GestureScene => ({ tl, sources, ppf: 1, snap: false, tool: "select", ...fields });
const byId = (id: string) => tl.clips.find((c) => c.id === id)!;
const trackOf = (id: string) => tracks.find((t) => t.id === byId(id).track)!;

function press(id: string, x: number, fields: Partial<GestureScene> = {}, mods: { alt?: boolean; shift?: boolean; sel?: string[] } = {}): Press {
  const c = byId(id);
  return pressOn(scene(fields), { clip: c, track: trackOf(id), x, frame: c.at + x, alt: mods.alt ?? false, shift: mods.shift ?? false, sel: mods.sel ?? [] });
}

function drag(p: Press, delta: number, row?: string): PendingEdit {
  if (p.kind !== "edge" && p.kind !== "body") throw new Error(`no drag from ${p.kind}`);
  return p.drag(delta, tracks.find((t) => t.id === row));
}

describe("the press decision", () => {
  it.each<[string, string, number, Tool, string]>([
    ["within 3 px of a cut the select tool rolls on the left clip", "b", 2, "select", "roll a"],
    ["at a clip's tail within 3 px of a cut it rolls on that clip", "a", 98, "select", "roll a"],
    ["past the roll zone the head edge trims", "b", 5, "select", "head b"],
    ["the tail zone without a right neighbour trims", "b", 95, "select", "tail b"],
    ["the trim tool rolls anywhere in the head zone when there is a left neighbour", "b", 6, "trim", "roll a"],
    ["the trim tool never rolls at the tail", "a", 98, "trim", "tail a"],
    ["the head of a first clip trims", "a", 2, "trim", "head a"],
  ])("%s", (_, id, x, tool, want) => {
    const p = press(id, x, { tool });
    expect(p.kind).toBe("edge");
    if (p.kind === "edge") expect(`${p.edge.side} ${p.edge.clip}`).toBe(want);
  });

  it("a clip 8 px wide or less has no trim edges, and one under 28 px no roll with the select tool", () => {
    const narrow = press("c", 1, { ppf: 0.2 });
    expect(narrow.kind).toBe("body");
    // b is 20 px wide at 0.2 px a frame: within 3 px of the cut, no roll.
    const p = press("b", 1, { ppf: 0.2 });
    expect(p.kind === "edge" && p.edge.side).toBe("head");
  });

  it("on a locked track nothing happens, but the blade still cuts", () => {
    const locked = clip({ id: "k", track: "V3", at: 0, len: 50, src: "s" });
    const t = { ...tl, clips: [...tl.clips, locked] };
    const base = { clip: locked, track: tracks[2], x: 20, frame: 20, alt: false, shift: false, sel: [] };
    expect(pressOn(scene({ tl: t }), base).kind).toBe("none");
    expect(pressOn(scene({ tl: t, tool: "blade" }), base)).toEqual({ kind: "blade", at: 20 });
  });

  it.each([
    ["5 px from the playhead at 1 px a frame, snapping on: at the playhead", true, 40],
    ["snapping off: where pressed", false, 45],
  ])("blade %s", (_, snap, want) => {
    const p = press("a", 45, { tool: "blade", snap, playhead: 40 });
    expect(p).toEqual({ kind: "blade", at: want });
  });

  it.each<[string, { alt?: boolean; shift?: boolean; sel?: string[] }, string[]]>([
    ["a plain press selects the linked group", {}, ["a", "as"]],
    ["Alt with the select tool selects the clip alone", { alt: true }, ["a"]],
    ["pressing a selected clip keeps the selection", { sel: ["a", "c"] }, ["a", "c"]],
    ["Shift adds the group", { shift: true, sel: ["c"] }, ["c", "a", "as"]],
    ["Shift on a selected clip takes its group out", { shift: true, sel: ["a", "as", "c"] }, ["c"]],
  ])("body: %s", (_, mods, want) => {
    const p = press("a", 50, {}, mods);
    expect(p.kind === "body" && p.sel).toEqual(want);
  });
});

describe("drags", () => {
  it.each<[string, () => PendingEdit, PendingEdit]>([
    ["a head trim stops at the clip's handle", () => drag(press("a", 3), -80), { kind: "trim", clip: "a", edge: "head", d: -50, ripple: false }],
    ["a head trim leaves at least one frame", () => drag(press("b", 5), 500), { kind: "trim", clip: "b", edge: "head", d: 99, ripple: false }],
    ["a tail trim stops at the source's end", () => drag(press("b", 95), 900), { kind: "trim", clip: "b", edge: "tail", d: 500, ripple: false }],
    ["a tail trim leaves at least one frame", () => drag(press("b", 95), -300), { kind: "trim", clip: "b", edge: "tail", d: -99, ripple: false }],
    ["the trim tool ripples", () => drag(press("b", 95, { tool: "trim" }), 10), { kind: "trim", clip: "b", edge: "tail", d: 10, ripple: true }],
    ["a roll stays within the handles", () => drag(press("b", 1), 900), { kind: "roll", clip: "a", d: 99 }],
    ["a roll keeps a frame on the left", () => drag(press("b", 1), -500), { kind: "roll", clip: "a", d: -99 }],
    ["the trim tool slips the body", () => drag(press("b", 50, { tool: "trim" }), 10), { kind: "slip", clip: "b", d: 10 }],
    ["with Alt it slides", () => drag(press("b", 50, { tool: "trim" }, { alt: true }), -4), { kind: "slide", clip: "b", d: -4 }],
    ["a move carries the linked group", () => drag(press("a", 50, {}, { alt: true }), 30, "V1"), { kind: "move", ids: ["a", "as"], dx: 30, track: "V1", anchor: "a" }],
    ["a move can't put the anchor before frame 0", () => drag(press("b", 50), -150, "V1"), { kind: "move", ids: ["b"], dx: -100, track: "V1", anchor: "b" }],
    ["onto another video row it changes track", () => drag(press("b", 50), 0, "V2"), { kind: "move", ids: ["b"], dx: 0, track: "V2", anchor: "b" }],
    ["onto a locked row it stays", () => drag(press("b", 50), 5, "V3"), { kind: "move", ids: ["b"], dx: 5, track: null, anchor: "b" }],
    ["onto a row of the other kind it stays", () => drag(press("b", 50), 5, "A1"), { kind: "move", ids: ["b"], dx: 5, track: null, anchor: "b" }],
  ])("%s", (_, made, want) => {
    expect(made()).toEqual(want);
  });

  it("a move snaps its tail when only the tail is near a point; its own group's edges never count", () => {
    // b's tail (200) dragged by 96 lands 4 frames short of c's head at 300.
    expect(drag(press("b", 50, { snap: true, ppf: 1 }), 96)).toMatchObject({ dx: 100 });
    // Its tail 3 frames past b's head snaps back onto it.
    expect(drag(press("a", 50, { snap: true }), 3)).toMatchObject({ dx: 0 });
    // Without b, only a's own group sits at 0 and 100: nothing pulls it back.
    const alone = { ...tl, clips: tl.clips.filter((c) => c.id !== "b") };
    const p = pressOn(scene({ tl: alone, snap: true }), { clip: byId("a"), track: tracks[0], x: 50, frame: 50, alt: false, shift: false, sel: [] });
    expect(drag(p, 3)).toMatchObject({ dx: 3 });
  });

  it("a roll snaps to neither clip at the cut nor to its own starting frame", () => {
    // The cut at 100 dragged 3 frames: 100 (a's end, b's head) must not pull it back.
    expect(drag(press("b", 1, { snap: true, playhead: 104 }), 3)).toEqual({ kind: "roll", clip: "a", d: 4 });
    expect(drag(press("b", 1, { snap: true }), 3)).toEqual({ kind: "roll", clip: "a", d: 3 });
  });
});

describe("the preview geometry", () => {
  const geo = (id: string, pending: PendingEdit | null) => {
    const g = previewGeometry(tl, byId(id), pending);
    return [g.at, g.len, g.in, g.track];
  };
  it.each<[string, PendingEdit | null, string, unknown[]]>([
    ["no drag: the clip's own", null, "b", [100, 100, 400, "V1"]],
    ["a move shifts the group", { kind: "move", ids: ["a", "as"], dx: 7, track: "V2", anchor: "a" }, "as", [7, 100, 50, "A1"]],
    ["the anchor takes the track", { kind: "move", ids: ["a", "as"], dx: 7, track: "V2", anchor: "a" }, "a", [7, 100, 50, "V2"]],
    ["a head trim without ripple", { kind: "trim", clip: "b", edge: "head", d: 10, ripple: false }, "b", [110, 90, 410, "V1"]],
    ["a ripple head trim keeps the clip's place", { kind: "trim", clip: "b", edge: "head", d: 10, ripple: true }, "b", [100, 90, 410, "V1"]],
    ["a ripple tail trim shifts what follows on the track", { kind: "trim", clip: "a", edge: "tail", d: -10, ripple: true }, "b", [90, 100, 400, "V1"]],
    ["a plain tail trim shifts nothing", { kind: "trim", clip: "a", edge: "tail", d: -10, ripple: false }, "b", [100, 100, 400, "V1"]],
    ["a trim reaches the linked sound", { kind: "trim", clip: "a", edge: "tail", d: 5, ripple: false }, "as", [0, 105, 50, "A1"]],
    ["a roll grows the left clip", { kind: "roll", clip: "a", d: 5 }, "a", [0, 105, 50, "V1"]],
    ["and shrinks the right one", { kind: "roll", clip: "a", d: 5 }, "b", [105, 95, 405, "V1"]],
    ["a slip shifts the content", { kind: "slip", clip: "b", d: 10 }, "b", [100, 100, 390, "V1"]],
    ["a slide moves the clip", { kind: "slide", clip: "b", d: -3 }, "b", [97, 100, 400, "V1"]],
    ["len never drops below 1", { kind: "trim", clip: "b", edge: "tail", d: -500, ripple: false }, "b", [100, 1, 400, "V1"]],
  ])("%s", (_, pending, id, want) => {
    expect(geo(id, pending)).toEqual(want);
  });
});

describe("the command at release", () => {
  it.each<[string, PendingEdit, unknown]>([
    ["a move sends the anchor's new place", { kind: "move", ids: ["b"], dx: 5, track: "V1", anchor: "b" }, { op: "move", clip: "b", at: 105 }],
    ["a track change alone is a move", { kind: "move", ids: ["b"], dx: 0, track: "V2", anchor: "b" }, { op: "move", clip: "b", at: 100, track: "V2" }],
    ["a move that ends where it began sends nothing", { kind: "move", ids: ["b"], dx: 0, track: "V1", anchor: "b" }, undefined],
    ["a move whose anchor is gone sends nothing", { kind: "move", ids: ["x"], dx: 4, track: null, anchor: "x" }, undefined],
    ["a trim", { kind: "trim", clip: "b", edge: "head", d: -3, ripple: true }, { op: "trim", clip: "b", edge: "head", delta: -3, ripple: true }],
    ["a roll", { kind: "roll", clip: "a", d: 2 }, { op: "roll", clip: "a", delta: 2 }],
    ["dragging right by 10 frames in a slip sends delta −10", { kind: "slip", clip: "b", d: 10 }, { op: "slip", clip: "b", delta: -10 }],
    ["a slide", { kind: "slide", clip: "b", d: 3 }, { op: "slide", clip: "b", delta: 3 }],
    ["no change sends nothing", { kind: "slide", clip: "b", d: 0 }, undefined],
  ])("%s", (_, pending, want) => {
    expect(pendingCommand(tl, pending)).toEqual(want);
  });
});

describe("the length a drag at an edge tells", () => {
  it.each<[string, PendingEdit | null, [string, number, number] | undefined]>([
    ["a tail trimmed longer", { kind: "trim", clip: "b", edge: "tail", d: 10, ripple: false }, ["b", 110, 10]],
    ["a head trimmed in", { kind: "trim", clip: "b", edge: "head", d: 30, ripple: false }, ["b", 70, -30]],
    ["a roll tells the clip before the cut", { kind: "roll", clip: "a", d: -20 }, ["a", 80, -20]],
    ["a move tells nothing", { kind: "move", ids: ["c"], dx: 5, track: null, anchor: "c" }, undefined],
    ["a slip tells nothing", { kind: "slip", clip: "b", d: 5 }, undefined],
    ["no drag, nothing", null, undefined],
  ])("%s", (_, pending, want) => {
    const told = trimReadout(tl, pending);
    expect(told && [told.clip.id, told.len, told.d]).toEqual(want);
  });
});

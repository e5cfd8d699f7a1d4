import { describe, expect, it } from "vitest";
import type { Clip, Timeline } from "../lib/records";
import { initialState, mergeInto, seenTimeline, upsert, type AppState, type Proposal } from "./store";
import { clip as aClip, timeline as aTimeline, track } from "../lib/records.fixture";

const clip = (id: string, at = 0): Clip => aClip({ id, track: "V1", at, in: 0, len: 10 });
const timeline = (id: string, clips: Clip[]): Timeline => aTimeline({ id, tracks: [track({ id: "V1", kind: "video" })], clips });
const reread = (tl: Timeline): Timeline => JSON.parse(JSON.stringify(tl));

describe("merge shares structure", () => {
  it("an unchanged clip keeps its object across a reread; a changed one does not", () => {
    const before = mergeInto(initialState(), { tl: timeline("t1", [clip("a"), clip("b", 10)]) });
    const fresh = reread(before.tl!);
    fresh.clips[1].at = 20;
    const after = mergeInto(before, { tl: fresh });
    expect(after.tl!.clips[0]).toBe(before.tl!.clips[0]);
    expect(after.tl!.clips[1]).not.toBe(before.tl!.clips[1]);
    expect(after.tl!.tracks[0]).toBe(before.tl!.tracks[0]);
  });

  it("another timeline with the same clip ids shares nothing", () => {
    const before = mergeInto(initialState(), { tl: timeline("t1", [clip("a")]) });
    const after = mergeInto(before, { tl: reread({ ...before.tl!, id: "t2" }) });
    expect(after.tl!.clips[0]).not.toBe(before.tl!.clips[0]);
  });

  it("a new proposal's timeline shares the clips it leaves alone", () => {
    const base = mergeInto(initialState(), { tl: timeline("t1", [clip("a"), clip("b", 10)]) });
    const after = reread(base.tl!);
    after.clips[1].len = 4;
    const next = mergeInto(base, { proposals: [{ id: "p1", timeline: "t1", status: "open", after }] });
    expect(next.proposals[0].after!.clips[0]).toBe(base.tl!.clips[0]);
    expect(next.shown!.clips[1].len).toBe(4);
  });
});

describe("merge derives what is on screen", () => {
  const tl = timeline("t1", [clip("a")]);
  const overlay = (id: string, status = "open", forTimeline = "t1"): Proposal => ({
    id, timeline: forTimeline, status, after: timeline("t1", [clip("a", 5)]),
  });
  const cases: Array<[string, Partial<AppState>, string | undefined, "tl" | string]> = [
    ["nothing laid over", {}, undefined, "tl"],
    ["an open proposal", { proposals: [overlay("p")] }, "p", "p"],
    ["a draft wins over a proposal", { proposals: [overlay("p")], drafts: [overlay("d")] }, "d", "d"],
    ["a kept proposal is not shown", { proposals: [overlay("p", "kept")] }, undefined, "tl"],
    ["a proposal of another timeline", { proposals: [overlay("p", "open", "t9")] }, undefined, "tl"],
    ["original hides it", { proposals: [overlay("p")], original: true }, undefined, "tl"],
  ];
  it.each(cases)("%s", (_, partial, onScreen, shownFrom) => {
    const s = mergeInto(mergeInto(initialState(), { tl }), partial);
    expect(s.onScreen?.id).toBe(onScreen);
    const expected = shownFrom === "tl" ? s.tl : [...s.drafts, ...s.proposals].find((p) => p.id === shownFrom)!.after;
    expect(s.shown).toBe(expected);
    expect(seenTimeline(s)).toBe(expected);
  });

  it("the preview is laid over once per pair of timeline and preview", () => {
    const s1 = mergeInto(mergeInto(initialState(), { tl }), { preview: { clip: "a", patch: { len: 3 } } });
    expect(s1.shown!.clips[0].len).toBe(3);
    expect(s1.tl!.clips[0].len).toBe(10);
    expect(seenTimeline(s1)).toBe(s1.tl);
    const s2 = mergeInto(s1, { offline: true });
    expect(s2.shown).toBe(s1.shown);
    const s3 = mergeInto(s2, { preview: undefined });
    expect(s3.shown).toBe(s3.tl);
  });
});

describe("upsert", () => {
  const list = [{ id: "a", v: 1 }, { id: "b", v: 1 }];
  it.each([
    ["replaces in place", { id: "b", v: 2 }, false, [{ id: "a", v: 1 }, { id: "b", v: 2 }]],
    ["appends a new one", { id: "c", v: 1 }, false, [...list, { id: "c", v: 1 }]],
    ["puts a new job first", { id: "c", v: 1 }, true, [{ id: "c", v: 1 }, ...list]],
    ["replaces a job in place", { id: "a", v: 3 }, true, [{ id: "a", v: 3 }, { id: "b", v: 1 }]],
  ])("%s", (_, item, first, want) => {
    expect(upsert(list, item, "id", first)).toEqual(want);
  });

  it("runtime parts match by name", () => {
    expect(upsert([{ name: "node", state: "missing" }], { name: "node", state: "ready" }, "name")).toEqual([
      { name: "node", state: "ready" },
    ]);
  });
});

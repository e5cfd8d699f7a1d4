import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { clip, source, timeline, track } from "../lib/records.fixture";
import type { Timeline } from "../lib/records";
import { valueSignal } from "../lib/signal";
import { initialView, registerPlayer, setView, viewNow, type Player, type ViewState } from "../view/view";
import {
  adjustmentAtPlayhead, dissolveAtEdit, makeCompound, removeSelectedOrMarked, splitAtPlayhead, titleAtPlayhead, toggleClipsOff, toggleLink,
  trimOrNudge,
} from "./clip-edits";
import { checkWording } from "./check-words";
import { runEdit } from "./edit-wrapper";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { addMarker, moveMarker } from "./marker-edits";
import { editFromSource, replaceFromSource } from "./source-edits";
import { initialState, merge, readNow } from "../state/store";
import { nextEdgeSide, pickNearestEdge, selectClipAtPlayhead } from "./timeline-moves";
import { removeTrack } from "./track-edits";

// V1: a [0,50) b [50,120) with a linked to its sound on A1; V2: t, a title [10,20).
const base = (): Timeline =>
  timeline({
    id: "t1", fps: 25,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })],
    clips: [
      clip({ id: "a", track: "V1", src: "s1", at: 0, in: 0, len: 50, link: "l" }),
      clip({ id: "as", track: "A1", src: "s1", at: 0, in: 0, len: 50, link: "l" }),
      clip({ id: "b", track: "V1", src: "s2", at: 50, in: 10, len: 70 }),
      clip({ id: "t", track: "V2", src: "", at: 10, len: 10, title: { text: "Hi", size: 1, y: 0, color: "" } }),
    ],
    markers: [{ id: "m1", at: 30, name: "Cut", note: "here", color: "red", agent: true }],
  });

function player(frame: number): Player {
  return {
    clock: valueSignal(frame), playing: false, frames: 200, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined,
    seek: vi.fn(), step: () => undefined,
  };
}

let backend: ReturnType<typeof fakeBackend>;
let sent: unknown[][];
let answer: (call: Call) => unknown;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  sent = [];
  answer = () => ({ status: "ok", new_revision: 2, timeline: base() });
  serve(backend, {
    "POST api/timelines/t1/apply": (call) => {
      sent.push((call.body as { ops: unknown[] }).ops);
      return answer(call);
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: base(), revision: 3 }),
  });
  merge({
    ...initialState(), tl: base(), rev: 1, path: "/p",
    sources: { s1: source({ id: "s1", name: "One", fps: 50, frames: 400 }), s2: source({ id: "s2", name: "Two", fps: 25, frames: 300 }) },
  });
  const cleared = { edge: undefined, src: undefined, srcIn: undefined, srcOut: undefined, recIn: undefined, recOut: undefined };
  setView({ ...initialView(), ...cleared, page: "edit" });
  registerPlayer("record", player(60));
  registerPlayer("source", player(100));
});
afterEach(() => {
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  registerPlayer("source", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});

const titles = () => currentNotices().map((n) => n.title);

describe("the actions' commands", () => {
  it.each<[string, Partial<ViewState>, () => unknown, unknown[]]>([
    ["split at the playhead names no tracks without a selection", {}, splitAtPlayhead, [{ op: "split", at: 60 }]],
    ["split takes the tracks of the selected groups", { sel: ["a"] }, splitAtPlayhead, [{ op: "split", at: 60, tracks: ["V1", "A1"] }]],
    ["Backspace deletes the selection leaving a gap", { sel: ["b", "gone"] }, () => removeSelectedOrMarked(false), [{ op: "delete", clips: ["b"], ripple: false }]],
    ["without a selection it lifts the marked range", { recIn: 5, recOut: 40 }, () => removeSelectedOrMarked(false), [{ op: "lift", from: 5, to: 40 }]],
    ["ripple without a selection extracts it", { recIn: 5, recOut: 40 }, () => removeSelectedOrMarked(true), [{ op: "extract", from: 5, to: 40 }]],
    ["a nudge rolls a picked cut", { edge: { clip: "a", side: "roll" } }, () => trimOrNudge(1, false), [{ op: "roll", clip: "a", delta: 1 }]],
    ["a nudge trims a picked head, rippling with the trim tool", { edge: { clip: "b", side: "head" }, tool: "trim" }, () => trimOrNudge(-5, false),
      [{ op: "trim", clip: "b", edge: "head", delta: -5, ripple: true }]],
    ["a nudge moves the selected group", { sel: ["a", "as"] }, () => trimOrNudge(1, false), [{ op: "move", clip: "a", at: 1 }]],
    ["a nudge never moves before frame 0", { sel: ["a"] }, () => trimOrNudge(-5, false), [{ op: "move", clip: "a", at: 0 }]],
    ["with the trim tool it slips", { sel: ["b"], tool: "trim" }, () => trimOrNudge(1, false), [{ op: "slip", clip: "b", delta: 1 }]],
    ["and slides with the alternate", { sel: ["b"], tool: "trim" }, () => trimOrNudge(-1, true), [{ op: "slide", clip: "b", delta: -1 }]],
    ["link joins two or more selected clips", { sel: ["b", "t"] }, toggleLink, [{ op: "link", clips: ["b", "t"] }]],
    ["unlink when any selected clip is linked", { sel: ["a", "b"] }, toggleLink, [{ op: "unlink", clips: ["a", "b"] }]],
    ["switching off flips each selected clip", { sel: ["a", "b"] }, toggleClipsOff, [{ op: "set", clip: "a", off: true }, { op: "set", clip: "b", off: true }]],
    ["a dissolve of one second at the cut nearest the playhead", {}, dissolveAtEdit, [{ op: "set", clip: "b", dissolve: 25 }]],
    ["a dissolve at a picked roll goes on the clip after it", { edge: { clip: "a", side: "roll" } }, dissolveAtEdit, [{ op: "set", clip: "b", dissolve: 25 }]],
    ["a title of three seconds at the playhead", {}, titleAtPlayhead, [{ op: "title", at: 60, len: 75, text: "Title", fade_in: 6, fade_out: 6 }]],
    ["a title over the marked range", { recIn: 20, recOut: 30 }, titleAtPlayhead, [{ op: "title", at: 20, len: 10, text: "Title", fade_in: 6, fade_out: 6 }]],
    ["an adjustment layer up to the timeline's end", {}, adjustmentAtPlayhead, [{ op: "adjustment", at: 60, len: 60 }]],
    ["a marker is numbered after the others", {}, () => addMarker(), [{ op: "marker", at: 60, name: "Marker 2", color: "blue" }]],
    ["a marker for the agent", {}, () => addMarker(true), [{ op: "marker", at: 60, name: "For the agent", color: "yellow", agent: true }]],
    ["a marker moved keeps to its frame", {}, () => moveMarker(base().markers[0], 12.4), [{ op: "marker_set", marker: "m1", at: 12 }]],
    ["a marker moved to frame 0 is made again with all it carries", {}, () => moveMarker(base().markers[0], -3),
      [{ op: "marker_delete", marker: "m1" }, { op: "marker", at: 0, name: "Cut", agent: true, note: "here", color: "red" }]],
  ])("%s", async (_, view, act, ops) => {
    setView(view);
    await act();
    await settle();
    expect(sent).toEqual([ops]);
  });

  it.each<[string, Partial<ViewState>, () => unknown, string]>([
    ["a dissolve with no cut near", { v: "V2" }, dissolveAtEdit, "No cut to dissolve: put the playhead near one"],
    ["a three-point edit without a source", {}, () => editFromSource("insert"), "Open a clip in the source viewer first"],
    ["marks that leave nothing", { src: "s2", srcIn: 40, srcOut: 40 }, () => editFromSource("overwrite"), "The marks leave nothing to cut in"],
    ["a replace with no clip under the playhead", { src: "s2", v: "V2" }, replaceFromSource, "No clip on V2 under the playhead"],
  ])("%s sends nothing and says so", async (_, view, act, text) => {
    setView(view);
    await act();
    await settle();
    expect(sent).toEqual([]);
    expect(titles()).toContain(text);
  });
});

describe("three-point edits", () => {
  it.each<[string, Partial<ViewState>, Record<string, unknown>]>([
    ["record marks 100–150 with only a source out at 80 take 50 frames ending there", { recIn: 100, recOut: 150, srcOut: 80 }, { in: 30, len: 50, at: 100 }],
    ["a record out alone back-times the clip to end there", { recOut: 200 }, { in: 100, len: 200, at: 0 }],
    ["source marks at the source's own rate become timeline frames", { src: "s1", srcIn: 100, srcOut: 200 }, { src: "s1", in: 50, len: 50, at: 60 }],
    ["no marks: from the source position to its end at the playhead", {}, { in: 100, len: 200, at: 60 }],
  ])("%s", async (_, view, fields) => {
    setView({ src: "s2", ...view });
    await editFromSource("overwrite");
    expect(sent[0]).toEqual([{ op: "overwrite", src: "s2", v: "V1", a: "A1", ...fields }]);
    expect(viewNow()).toMatchObject({ recIn: undefined, recOut: undefined });
  });

  it("an out mark on the source's last frame ends at its length at the timeline's rate, never past it", async () => {
    // 241 frames at 30 are 200.83 frames at 25: the last whole one is the 200th.
    merge({ sources: { ...readNow().sources, s30: source({ id: "s30", name: "Thirty", fps: 30, frames: 241 }) } });
    setView({ src: "s30", srcIn: 0, srcOut: 241 });
    await editFromSource("overwrite");
    expect(sent[0][0]).toMatchObject({ op: "overwrite", src: "s30", in: 0, len: 200 });
  });

  it("a still with no out mark lasts the length it came in with, not its room for any length", async () => {
    merge({ sources: { ...readNow().sources, st: source({ id: "st", name: "Card", still: true, fps: 25, frames: 125 }) } });
    setView({ src: "st", srcIn: 0 });
    await editFromSource("overwrite");
    expect(sent[0][0]).toMatchObject({ op: "overwrite", src: "st", in: 0, len: 125, at: 60 });
  });

  it("insert goes under its label; with no destination it sends none", async () => {
    setView({ src: "s2", srcIn: 0, srcOut: 10, v: null, a: null });
    await editFromSource("insert");
    expect(sent[0]).toEqual([{ op: "insert", src: "s2", in: 0, len: 10, at: 60, v: "-", a: "-" }]);
    expect((backend.calls[0].body as { label: string }).label).toBe("Insert Two");
  });

  it("place on top takes a free video track above V1 and no sound", async () => {
    setView({ src: "s2", srcIn: 0, srcOut: 30 });
    await editFromSource("top");
    expect(sent[0]).toEqual([{ op: "overwrite", src: "s2", in: 0, len: 30, at: 60, v: "V2", a: "-" }]);
  });

  it("replace gives every clip of the group the source's frame under the playhead", async () => {
    registerPlayer("record", player(20));
    setView({ src: "s2" });
    replaceFromSource();
    await settle();
    expect(sent[0]).toEqual([
      { op: "replace", clip: "a", src: "s2", in: 80 },
      { op: "replace", clip: "as", src: "s2", in: 80 },
    ]);
  });
});

describe("picking and selecting", () => {
  it("cycling the edge between two adjacent clips goes roll, tail of the first, head of the second, roll again", () => {
    const tl = base();
    const seen: string[] = [];
    let edge = { clip: "a", side: "roll" as const } as Parameters<typeof nextEdgeSide>[1] | undefined;
    for (let i = 0; i < 4 && edge; i++) {
      seen.push(`${edge.side} ${edge.clip}`);
      edge = nextEdgeSide(tl, edge);
    }
    expect(seen).toEqual(["roll a", "tail a", "head b", "roll a"]);
  });

  it("the nearest edit point near a cut picks the roll and moves the playhead there", () => {
    const record = player(52);
    registerPlayer("record", record);
    setView({ sel: ["b"] });
    pickNearestEdge();
    expect(viewNow()).toMatchObject({ sel: [], edge: { clip: "a", side: "tail" } });
    expect(record.seek).toHaveBeenCalledWith(50);
  });

  it("Shift+V's action selects the topmost picture under the playhead with its sound", () => {
    registerPlayer("record", player(12));
    setView({ edge: { clip: "b", side: "head" } });
    selectClipAtPlayhead();
    expect(viewNow()).toMatchObject({ sel: ["a", "as"], edge: undefined });
  });
});

describe("the edit wrapper", () => {
  it.each<[string, () => unknown, string, string | undefined]>([
    ["an engine refusal: the page's title, the engine's words as its line", () => ({ status: "error", error: "b can't move there" }), "That edit could not be made", "B can’t move there."],
    ["a refusal without words", () => ({ status: "error" }), "That edit could not be made", undefined],
    ["one held by the agent's work says so", () => ({ status: "error", refused: "drafting", error: "held" }), "The agent is changing this right now. Try again when this step lands.", undefined],
    ["a stale revision", () => ({ status: "stale" }), "The timeline changed; try again", undefined],
    ["a failed request", () => new Reply(500, { error: "boom" }), "That edit could not be made", "Boom."],
  ])("%s", async (_, reply, text, line) => {
    answer = reply;
    expect(await runEdit([{ op: "split", at: 1 }])).toBeUndefined();
    expect([titles()[0], currentNotices()[0].description]).toEqual([text, line]);
  });

  it("an answer with new findings tells the first once by its check's name, with how many more", async () => {
    const news = [{ check: "gaps", msg: "12 frames of black before b" }, { check: "flash", msg: "a flash" }, { check: "gaps", msg: "12 frames of black before b" }];
    answer = () => ({ status: "ok", new_revision: 2, timeline: base(), checks: { new: news } });
    expect(await runEdit([{ op: "split", at: 1 }])).toMatchObject({ status: "ok" });
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([["Black between clips (+1)", "12 frames of black before b"]]);
    await runEdit([{ op: "split", at: 2 }]);
    expect(titles()).toEqual(["Black between clips (+1)"]);
    // A check the page has no name for is told in its own words.
    answer = () => ({ status: "ok", new_revision: 3, timeline: base(), checks: { new: [{ check: "new-kind", msg: "something new" }] } });
    await runEdit([{ op: "split", at: 3 }]);
    expect(currentNotices()[0]).toMatchObject({ title: "something new", description: undefined });
  });

  it("removing a track that held clips says how many went, with an undo", async () => {
    await removeTrack("V1");
    expect(sent).toEqual([[{ op: "track_remove", track: "V1" }]]);
    expect(currentNotices()[0]).toMatchObject({ title: "Removed V1 and its 2 clips", action: { label: "Undo" } });
    expect(readNow().rev).toBe(2);
  });
});

describe("the checks' words", () => {
  it.each([
    ["Pro keeps tracks and frames", false, "a 12 frame gap on V1 at frame 50", "a 12 frame gap on V1 at frame 50"],
    ["Lite drops tracks and counts seconds", true, "a 12 frame gap on V1 at frame 50", "a 0.48 s gap at 2.0 s"],
    ["a second or more has one decimal", true, "-50 frames short on A2", "-2.0 s short"],
    ["apostrophes between letters turn typographic", false, "the clip's end", "the clip’s end"],
  ])("%s", (_, lite, message, want) => {
    expect(checkWording(message, lite, 25)).toBe(want);
  });
});

describe("compounds", () => {
  it("takes the marked range, else the selected clips' span, else says what it needs", async () => {
    const asked: unknown[] = [];
    const compounds = fakeBackend();
    vi.stubGlobal("fetch", compounds.fetch);
    serve(compounds, {
      "POST api/timelines/t1/compound": (call) => (asked.push(call.body), { source: "tl_t2", timeline: "t2" }),
      "GET api/timelines/t1/history": () => ({ revision: 3, steps: [] }),
      "GET api/timelines/t1": () => ({ timeline: base(), revision: 3 }),
    });
    setView({ sel: ["b", "t"] });
    await makeCompound();
    setView({ recIn: 5, recOut: 9 });
    await makeCompound();
    setView({ sel: [], recIn: undefined, recOut: undefined });
    await makeCompound();
    expect(asked).toEqual([{ from: 10, to: 120, by: "you" }, { from: 5, to: 9, by: "you" }]);
    expect(titles()).toContain("Mark a range or select clips first");
    expect(readNow().rev).toBe(3);
  });
});

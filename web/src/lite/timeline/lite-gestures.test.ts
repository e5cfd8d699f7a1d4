import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../../lib/records";
import { clip, source, timeline, track } from "../../lib/records.fixture";
import { fakeBackend, serve, settle } from "../../fakes/fake-backend";
import { initialState, merge, readNow } from "../../state/store";
import { setView } from "../../view/view";
import { dragShift, dropSource, releaseDrag, type DragScene } from "./lite-gestures";
import type { ClipDrag } from "./lite-scale";

const tracks = [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" }), track({ id: "A2", kind: "audio" })];
const film = (id: string, frames = 200) => source({ id, name: `${id}.mov`, poster: "p.jpg", fps: 25, frames });
const song = source({ id: "song", name: "song.wav", fps: 25, frames: 100, audio: "s.m4a" });
const sources = { a: film("a"), b: film("b"), c: film("c", 1000), song };
// a at 0 for 50 (50 spare after), b at 50 for 50 from source frame 20.
const tl: Timeline = timeline({
  id: "t1", fps: 25, tracks,
  clips: [clip({ id: "a", src: "a", track: "V1", at: 0, len: 50 }), clip({ id: "b", src: "b", track: "V1", at: 50, len: 50, in: 20 }), clip({ id: "v2", src: "a", track: "V2", at: 10, len: 20 })],
});
const scene = (snap: boolean): DragScene => ({ tl, sources, ppf: 1, snap });
const clipOf = (id: string) => tl.clips.find((c) => c.id === id)!;

describe("a dragged clip's snapped shift", () => {
  it.each([
    ["a head trim never reaches before the source's first frame", "b", "head", -40, false, -20],
    ["a head trim leaves at least one frame", "b", "head", 70, false, 49],
    ["a tail trim stops at the source's end", "a", "tail", 400, false, 150],
    ["a move snaps its head to another clip's end", "v2", "move", 42, true, 40],
    ["a move snaps its tail to another clip's end", "v2", "move", 17, true, 20],
    ["a move stops at frame 0", "v2", "move", -30, false, -10],
    ["snapping off leaves the pointer's frames", "v2", "move", 42, false, 42],
  ] as const)("%s", (_, id, mode, r, snap, shift) => {
    expect(dragShift(scene(snap), clipOf(id), mode, r)).toBe(shift);
  });
});

let backend: ReturnType<typeof fakeBackend>;
let sent: Array<{ url: string; ops: Array<Record<string, unknown>> }>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge(initialState());
  setView({ sel: [], snap: true });
  sent = [];
  serve(backend, {
    "POST api/timelines/t1/apply": (call) => {
      const body = call.body as { dry_run?: boolean; ops: Array<Record<string, unknown>> };
      if (!body.dry_run) sent.push({ url: call.url, ops: body.ops });
      return { status: "ok", new_revision: 2, timeline: tl };
    },
    "POST api/timelines/t1/edit": (call) => {
      sent.push({ url: call.url, ops: (call.body as { ops: Array<Record<string, unknown>> }).ops });
      return { status: "ok" };
    },
    "GET api/timelines/": () => ({ revision: 2, timeline: tl, steps: [] }),
  });
  merge({ tl, rev: 1, sources });
});
afterEach(() => vi.unstubAllGlobals());

const drag = (id: string, mode: ClipDrag["mode"], dx: number, more: Partial<ClipDrag> = {}): ClipDrag => ({
  id, mode, x0: 0, dx, f: 0, moved: true, ripple: mode !== "move" && clipOf(id).track === "V1", row: clipOf(id).track, ...more,
});
const firstOps = async () => {
  for (let i = 0; i < 10; i++) await settle();
  return sent.map((s) => s.ops[0]);
};

describe("what a released drag sends", () => {
  it.each([
    ["a V1 head trim ripples", drag("b", "head", 10), { op: "trim", clip: "b", edge: "head", delta: 10, ripple: true }],
    ["a V2 tail trim does not", drag("v2", "tail", -5), { op: "trim", clip: "v2", edge: "tail", delta: -5, ripple: false }],
    ["a V1 clip dropped before the first reorders to 0", drag("b", "move", -50, { f: 10 }), { op: "clip.reorder", clip: "b", index: 0 }],
    ["a V1 clip released where it was keeps its index", drag("b", "move", 0, { f: 75 }), { op: "clip.reorder", clip: "b", index: 1 }],
    ["a V2 clip moved onto an audio row stays on its track", drag("v2", "move", 5, { row: "A1" }), { op: "move", clip: "v2", at: 15 }],
  ])("%s", async (_, released, op) => {
    await releaseDrag(tl, released, 1);
    expect(await firstOps()).toEqual([op]);
  });

  it("a press that never moved sends nothing", async () => {
    await releaseDrag(tl, drag("b", "head", 10, { moved: false }), 1);
    expect(await firstOps()).toEqual([]);
  });
});

describe("a source dropped on the Lite timeline", () => {
  const v1 = tracks[0];
  const v2 = tracks[1];
  it.each([
    ["a picture on V1 near the first clip's end goes in at that cut", "c", v1, 45, { op: "insert", src: "c", at: 50, len: 1000, v: "V1" }],
    ["a picture on V1 near the last clip's end goes on past it", "c", v1, 93, { op: "overwrite", src: "c", at: 100, len: 1000, v: "V1" }],
    ["a picture on V2 is five seconds at most, picture only", "c", v2, 30, { op: "overwrite", src: "c", in: 0, len: 125, at: 30, v: "V2", a: "-" }],
    ["a picture outside the rows goes to V1's end", "c", undefined, 30, { op: "overwrite", src: "c", at: 100, v: "V1" }],
    ["sound on the V2 row goes to a free audio track at the drop", "song", v2, 30, { op: "overwrite", src: "song", at: 30, v: "-", a: "A2" }],
  ])("%s", async (_, id, row, frame, op) => {
    await dropSource(tl, readNow().sources, id, row, frame);
    expect((await firstOps())[0]).toMatchObject(op);
  });

  it("an id not among the sources does nothing", async () => {
    await dropSource(tl, readNow().sources, "nope", v1, 0);
    expect(await firstOps()).toEqual([]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { clip, source, timeline, title, track } from "../lib/records.fixture";
import { setView } from "../view/view";
import { fakeBackend, serve, settle, type Call } from "../fakes/fake-backend";
import { addSource, dissolveTrims, frameShapeSize, nearestMainCut, placeImports, textPlacement, toggleLook } from "./quick-edits";
import { switchProject } from "../loading/project";
import { initialState, merge, readNow } from "../state/store";

let backend: ReturnType<typeof fakeBackend>;
const tracks = [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })];
const film = (id: string, frames = 100) => source({ id, name: `${id}.mov`, poster: "p.jpg", fps: 25, frames, audio: "a.m4a" });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge(initialState());
  setView({ sel: [] });
});
afterEach(() => vi.unstubAllGlobals());

describe("frame shapes of a 1920×1080 timeline", () => {
  it.each<[string, number, number, [number, number]]>([
    ["9:16", 9, 16, [1080, 1920]],
    ["4:5", 4, 5, [1080, 1350]],
    ["4:3", 4, 3, [1440, 1080]],
    ["2.39:1", 2.39, 1, [1920, 804]],
    ["2:1", 2, 1, [1920, 960]],
    ["16:9", 16, 9, [1920, 1080]],
  ])("%s", (_name, w, h, size) => {
    expect(frameShapeSize(1920, 1080, w, h)).toEqual(size);
  });
});

describe("cuts and transitions", () => {
  const two = (): Timeline =>
    timeline({ id: "t1", fps: 25, tracks, clips: [clip({ id: "a", track: "V1", src: "s1", at: 0, in: 0, len: 100 }), clip({ id: "b", track: "V1", src: "s2", at: 100, in: 0, len: 100 })] });

  it("finds the nearest V1 cut, 0 winning ties", () => {
    expect([nearestMainCut(two(), 40), nearestMainCut(two(), 50), nearestMainCut(two(), 160)]).toEqual([0, 0, 200]);
  });

  it("a dissolve between clips with no spare media trims 4 frames from each side", () => {
    merge({ sources: { s1: film("s1"), s2: film("s2") } });
    const tl = two();
    expect(dissolveTrims(tl, tl.clips[1], tl.clips[0])).toEqual([
      { op: "trim", clip: "b", edge: "head", delta: 4, ripple: true },
      { op: "trim", clip: "a", edge: "tail", delta: -4, ripple: true },
    ]);
  });

  it("a look added twice is taken off the second time", async () => {
    let fx: unknown;
    let tl = two();
    serve(backend, {
      "POST api/timelines/": (call: Call) => {
        const op = (call.body as { ops: Array<{ fx: unknown }> }).ops[0];
        fx = op.fx;
        tl = { ...tl, clips: tl.clips.map((c) => (c.id === "a" ? { ...c, fx: op.fx as never } : c)) };
        return { status: "ok", new_revision: 2, timeline: tl };
      },
      "GET api/timelines/": () => ({ revision: 2, steps: [] }),
    });
    merge({ tl });
    setView({ sel: ["a"] });
    await toggleLook("mono");
    expect(fx).toEqual([{ kind: "mono", amount: 1 }]);
    await toggleLook("mono");
    expect(fx).toEqual([]);
  });
});

describe("where a new text goes", () => {
  it("after the text under the playhead on a text row, else at the playhead", () => {
    const tl = timeline({
      fps: 25, tracks,
      clips: [clip({ id: "v", track: "V1", at: 0, len: 250 }), clip({ id: "t", track: "V2", at: 0, len: 50, title: title() })],
    });
    expect(textPlacement(tl, 20)).toEqual({ at: 50, len: 75, track: "V2" });
    expect(textPlacement({ ...tl, clips: [tl.clips[0]] }, 200)).toEqual({ at: 200, len: 50 });
  });

  it("a longer piece asked for stops where the next text on its row starts", () => {
    const tl = timeline({
      fps: 30, tracks,
      clips: [clip({ id: "v", track: "V1", at: 0, len: 300 }), clip({ id: "t", track: "V2", at: 90, len: 90, title: title() })],
    });
    expect(textPlacement(tl, 0, 120)).toEqual({ at: 0, len: 90, track: "V2" });
    expect(textPlacement(tl, 100, 120)).toEqual({ at: 180, len: 120, track: "V2" });
  });
});

describe("a picture added to the end", () => {
  const music = (track: string) => clip({ id: "m", track, src: "song", at: 0, len: 250 });
  const still = source({ id: "p", name: "p.jpg", poster: "p.jpg", fps: 25, frames: 1, still: true });
  const audioTracks = (...ids: string[]) => ids.map((id) => track({ id, kind: "audio" }));

  // The ops of the edits that landed, the dry runs left out.
  async function add(tl: Timeline, id: string, frame?: number): Promise<Array<Record<string, unknown>>> {
    const sent: Array<Record<string, unknown>> = [];
    serve(backend, {
      "POST api/timelines/t1/apply": (call) => {
        const body = call.body as { dry_run: boolean; ops: Array<Record<string, unknown>> };
        if (!body.dry_run) sent.push(...body.ops);
        const grown = body.ops.some((op) => op.op === "track_add") ? { ...tl, tracks: [...tl.tracks, track({ id: "A2", kind: "audio" })] } : tl;
        return { status: "ok", new_revision: 2, timeline: grown };
      },
      "GET api/timelines/": () => ({ revision: 2, steps: [] }),
    });
    merge({ tl, rev: 1, sources: { f: film("f", 50), p: still } });
    await addSource(id, frame);
    return sent;
  }

  it.each<[string, string[], string, string, number | undefined, Array<Record<string, unknown>>]>([
    ["music on A1 running past the end: its sound goes on the free A2", ["A1", "A2"], "A1", "f", undefined,
      [{ op: "overwrite", src: "f", in: 0, len: 50, at: 100, v: "V1", a: "A2" }]],
    ["music on A2: its sound goes on A1, free after the end", ["A1", "A2"], "A2", "f", undefined,
      [{ op: "overwrite", src: "f", in: 0, len: 50, at: 100, v: "V1", a: "A1" }]],
    ["every audio track taken there: one is added first", ["A1"], "A1", "f", undefined,
      [{ op: "track_add", kind: "audio" }, { op: "overwrite", src: "f", in: 0, len: 50, at: 100, v: "V1", a: "A2" }]],
    ["a still has no sound to place", ["A1"], "A1", "p", undefined,
      [{ op: "overwrite", src: "p", in: 0, len: 75, at: 100, v: "V1", a: "-" }]],
    ["dropped at the end's cut, the same", ["A1", "A2"], "A1", "f", 100,
      [{ op: "overwrite", src: "f", in: 0, len: 50, at: 100, v: "V1", a: "A2" }]],
    ["dropped at a cut inside V1, it still cuts in", ["A1", "A2"], "A1", "f", 40,
      [{ op: "insert", src: "f", in: 0, len: 50, at: 40, v: "V1", a: "A1" }]],
  ])("%s", async (_name, audio, under, id, frame, ops) => {
    const tl = timeline({
      id: "t1", fps: 25,
      tracks: [track({ id: "V1", kind: "video" }), ...audioTracks(...audio)],
      clips: [clip({ id: "v", track: "V1", src: "s", at: 0, len: 100 }), music(under)],
    });
    expect(await add(tl, id, frame)).toEqual(ops);
  });
});

describe("media dropped on V1 at a cut", () => {
  it("places the files one after another in the order dropped, each once its import is done", async () => {
    const sent: Array<Record<string, unknown>> = [];
    let tl = timeline({ id: "t1", fps: 25, tracks, clips: [clip({ id: "v", track: "V1", at: 0, len: 100 })] });
    serve(backend, {
      "POST api/timelines/t1/apply": (call) => {
        const body = call.body as { dry_run: boolean; ops: Array<Record<string, unknown>> };
        if (!body.dry_run) {
          sent.push(body.ops[0]);
          const op = body.ops[0];
          tl = { ...tl, clips: [...tl.clips, clip({ id: `c${sent.length}`, track: "V1", at: op.at as number, len: op.len as number })] };
        }
        return { status: "ok", new_revision: 2, timeline: tl };
      },
      "GET api/timelines/": () => ({ revision: 2, steps: [] }),
    });
    merge({ tl, rev: 1, imports: ["i1", "i2", "i3"].map((id) => ({ id, status: "working" })) });
    placeImports(["i1", "i2", "i3"], { frame: 40, cut: 100 });
    merge({ imports: [{ id: "i1", status: "working" }, { id: "i2", status: "done" }, { id: "i3", status: "failed" }], sources: { i2: film("i2", 50) } });
    await settle();
    expect(sent).toEqual([]);
    merge({ imports: [{ id: "i1", status: "done" }, ...readNow().imports.slice(1)], sources: { i1: film("i1", 30), i2: film("i2", 50) } });
    for (let i = 0; i < 10; i++) await settle();
    expect(sent.map((op) => [op.src, op.at, op.len])).toEqual([["i1", 100, 30], ["i2", 130, 50]]);
  });

  it("a drop left waiting in one project holds up none in the next", async () => {
    const sent: unknown[] = [];
    const tl = timeline({ id: "t1", fps: 25, tracks, clips: [] });
    serve(backend, {
      "POST api/timelines/t1/apply": (call) => {
        const body = call.body as { dry_run: boolean; ops: unknown[] };
        if (!body.dry_run) sent.push(...body.ops);
        return { status: "ok", new_revision: 2, timeline: tl };
      },
      "GET api/timelines/": () => ({ revision: 2, steps: [] }),
    });
    switchProject("p1");
    merge({ tl, rev: 1, imports: [{ id: "gone", status: "working" }] });
    placeImports(["gone"], { frame: 0 });
    switchProject("p2");
    merge({ tl, rev: 1, imports: [{ id: "i1", status: "done" }], sources: { i1: film("i1", 30) } });
    placeImports(["i1"], { frame: 0 });
    for (let i = 0; i < 10; i++) await settle();
    expect(sent).toMatchObject([{ src: "i1" }]);
    switchProject(undefined);
  });
});

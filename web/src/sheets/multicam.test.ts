import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Clip, Source, Timeline } from "../lib/records";
import { valueSignal } from "../lib/signal";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { setProject } from "../state/address";
import { initialState, merge } from "../state/store";
import { dispatchKey } from "../flows/keyboard";
import { players, setView, type Player } from "../view/view";
import { angleColumns, angleFrame, angleSeconds, cutToAngle, groupSpan, multicamClipAt } from "./multicam";

const angles = [{ src: "a", offset: 0 }, { src: "b", offset: 5 }];
const group = (more: Partial<Clip> = {}): Clip => ({ id: "m", track: "V1", src: "a", at: 100, in: 0, len: 50, angles, ...more });
const plain: Clip = { id: "p", track: "V1", src: "a", at: 0, in: 0, len: 100 };
const timeline = (clips: Clip[], fps = 24): Timeline => ({ id: "t1", fps, clips, tracks: [{ id: "V1", kind: "video" }] }) as unknown as Timeline;
const film = (id: string, frames: number, fps?: number): Source => ({ id, name: id, frames, fps, media: [] }) as unknown as Source;

describe("the multicam clip under a frame", () => {
  const tl = timeline([plain, group(), group({ id: "later", at: 150 })]);
  it.each([
    [99, undefined],
    [100, "m"],
    [149, "m"],
    [150, "later"],
    [200, undefined],
  ])("frame %d: %s", (frame, id) => {
    expect(multicamClipAt(tl, frame)?.id).toBe(id);
  });
});

describe("what an angle's tile shows", () => {
  it("counts from the group's clock, whichever angle the clip shows", () => {
    // Showing angle 1, the clip's in point already carries that angle's offset.
    const shown = group({ src: "b", angle: 1, in: 15 });
    expect(angleFrame(shown, angles[0], 110)).toBe(20);
    expect(angleFrame(shown, angles[1], 110)).toBe(25);
    expect(angleFrame(group({ in: 10 }), angles[1], 110)).toBe(25);
  });

  it("turns frames into seconds at the timeline's rate, so an angle at another rate keeps time", () => {
    // A 30 fps angle on a 24 fps timeline: 48 group frames are two seconds of it.
    expect(angleSeconds(48, 24)).toBe(2);
    expect(angleSeconds(48, undefined)).toBe(2);
    expect(angleSeconds(-3, 24)).toBe(0);
  });

  it.each([
    [1, 1],
    [2, 2],
    [4, 2],
    [5, 3],
    [9, 3],
  ])("%d angles lay out in %d columns", (n, columns) => {
    expect(angleColumns(n)).toBe(columns);
  });
});

describe("the group laid down from a line-up", () => {
  it.each([
    ["an angle starting two frames late", [0, -2], [film("a", 100, 24), film("b", 100, 24)], 24, { in: 2, len: 98 }],
    ["an angle twelve frames late", [0, -12], [film("a", 300, 24), film("b", 300, 24)], 24, { in: 12, len: 288 }],
    ["an angle ahead ending first", [0, 30], [film("a", 100, 24), film("b", 100, 24)], 24, { in: 0, len: 70 }],
    // 150 frames at 30 fps are 120 at the timeline's 24.
    ["an angle at another rate", [0, 0], [film("a", 240, 24), film("b", 150, 30)], 24, { in: 0, len: 120 }],
    ["rates missing count as 24", [0, 0], [film("a", 48), film("b", 48)], undefined, { in: 0, len: 48 }],
  ])("%s", (_name, offsets, sources, rate, want) => {
    const lined = sources.map((s, i) => ({ src: s.id, offset: offsets[i] }));
    expect(groupSpan(lined, Object.fromEntries(sources.map((s) => [s.id, s])), rate)).toEqual(want);
  });
});

describe("cutting to an angle at the playhead", () => {
  let backend: ReturnType<typeof fakeBackend>;
  const clock = valueSignal(0);
  const sent: unknown[][] = [];

  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    sent.length = 0;
    const right = group({ id: "r", at: 120, in: 20, len: 30 });
    serve(backend, {
      "POST api/timelines/t1/apply": (call) => {
        const ops = (call.body as { ops: Array<{ op: string }> }).ops;
        sent.push(ops);
        return { status: "ok", timeline: timeline([group({ len: 20 }), right]), new_revision: 2 };
      },
      "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    });
    setProject("p1");
    merge({ ...initialState(), tl: timeline([plain, group()]), rev: 1 });
    players.record = { clock } as unknown as Player;
  });
  afterEach(() => {
    players.record = undefined;
    vi.unstubAllGlobals();
  });

  it("splits after the clip's first frame and switches the piece under the playhead", async () => {
    clock.set(120.6);
    expect(cutToAngle(1)).toBe(true);
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent).toEqual([[{ op: "split", at: 120, tracks: ["V1"] }], [{ op: "angle", clip: "r", angle: 1 }]]);
  });

  it("on the clip's first frame only switches the angle", async () => {
    clock.set(100);
    expect(cutToAngle(1)).toBe(true);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect(sent).toEqual([[{ op: "angle", clip: "m", angle: 1 }]]);
  });

  it.each([
    ["Digit2", {}, true],
    ["Digit3", {}, false],
    ["Digit2", { altKey: true }, false],
  ])("the key %s %j cuts: %s, and only then is taken", async (code, more, cuts) => {
    setView({ page: "edit" });
    clock.set(100);
    const event = new KeyboardEvent("keydown", { code, cancelable: true, ...more });
    dispatchKey(event);
    expect(event.defaultPrevented).toBe(cuts);
    await vi.waitFor(() => expect(sent).toEqual(cuts ? [[{ op: "angle", clip: "m", angle: 1 }]] : []));
  });

  it.each([
    ["no multicam clip under the playhead", 50, 0],
    ["no angle at that index", 110, 2],
  ])("does nothing with %s", async (_name, frame, index) => {
    clock.set(frame);
    expect(cutToAngle(index)).toBe(false);
    await settle();
    expect(sent).toEqual([]);
  });
});

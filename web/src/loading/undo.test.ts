import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { applyCommands, redoEdit, removeSources, undo, undoEdit } from "./timelines";
import { clip, timeline } from "../lib/records.fixture";

let backend: ReturnType<typeof fakeBackend>;
const tl = (n: number): Timeline =>
  timeline({
    id: "t1",
    clips: Array.from({ length: n }, (_, i) => clip({ id: `c${i}`, track: "V1", at: i, in: 0, len: 1 })),
  });


beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), history: undefined, tl: tl(3), rev: 7 });
});
afterEach(() => vi.unstubAllGlobals());

const urls = () => backend.calls.map((c) => c.url);

describe("undo after removing sources", () => {
  it("restores the sources with their clips instead of asking the undo route", async () => {
    let clips = 3;
    serve(backend, {
      "POST api/sources/remove": () => ((clips = 1), { timelines: { t1: 8 } }),
      "POST api/sources/restore": () => ((clips = 3), { timelines: ["t1"] }),
      "GET api/timelines/t1/history": () => ({ revision: 9, steps: [] }),
      "GET api/timelines/t1": () => ({ timeline: tl(clips), revision: clips === 1 ? 8 : 9 }),
    });
    await removeSources(["s1"]);
    expect(readNow().tl!.clips).toHaveLength(1);
    const answer = await undo();
    expect(answer).toMatchObject({ status: "ok", revision: 9 });
    expect(readNow().tl!.clips).toHaveLength(3);
    expect(backend.calls.find((c) => c.url === "api/sources/restore")!.body).toEqual({ ids: ["s1"], clips: true });
    expect(urls().some((u) => u.includes("/undo"))).toBe(false);
  });

  it("after another edit it is an ordinary undo", async () => {
    serve(backend, {
      "POST api/sources/remove": () => ({ timelines: {} }),
      "POST api/timelines/t1/apply": () => ({ status: "ok", new_revision: 8, timeline: tl(2) }),
      "POST api/timelines/t1/undo": () => ({ status: "ok", new_revision: 9, timeline: tl(3) }),
      "GET api/timelines/t1/history": () => ({ revision: 9, steps: [] }),
    });
    await removeSources(["s1"]);
    await applyCommands([{ cmd: "trim" }]);
    await undo();
    expect(urls()).toContain("api/timelines/t1/undo");
    expect(urls()).not.toContain("api/sources/restore");
    expect(readNow().rev).toBe(9);
  });

  it("a failed restore falls back to the ordinary undo", async () => {
    serve(backend, {
      "POST api/sources/remove": () => ({ timelines: {} }),
      "POST api/timelines/t1/undo": () => ({ status: "ok", new_revision: 6, timeline: tl(3) }),
      "GET api/timelines/t1/history": () => ({ revision: 6, steps: [] }),
    });
    await removeSources(["s1"]);
    await undo();
    expect(urls()).toEqual(expect.arrayContaining(["api/sources/restore", "api/timelines/t1/undo"]));
    expect(readNow().rev).toBe(6);
  });
});

describe("what a refused or empty step tells the artist", () => {
  beforeEach(() => currentNotices().forEach((n) => dismiss(n.id)));
  const titles = () => currentNotices().map((n) => n.title);

  it.each([
    ["drafting", "Cutter", "Cutter is changing this right now. Try again when this step lands."],
    ["built_on", undefined, "The agent built on this edit since. Keep or discard its proposal to undo it."],
  ])("an edit refused as %s names the agent on screen", async (refused, agent, said) => {
    merge({ proposals: [{ id: "p1", timeline: "t1", status: "open", after: tl(3), ...(agent ? { agent } : {}) }] });
    serve(backend, { "POST api/timelines/t1/apply": () => ({ status: "error", refused, error: "held by p1" }) });
    expect((await applyCommands([{ op: "trim" }])).error).toBe(said);
  });

  it("another refusal keeps the backend's words", async () => {
    serve(backend, { "POST api/timelines/t1/apply": () => ({ status: "error", error: "clip c9 is gone" }) });
    expect((await applyCommands([{ op: "trim" }])).error).toBe("clip c9 is gone");
  });

  it.each([
    [undoEdit, "undo", { status: "error", error: "nothing to undo" }, "Nothing to undo", undefined],
    [undoEdit, "undo", { status: "error", error: "revision 4 is no longer kept" }, "Nothing to undo", "Revision 4 is no longer kept."],
    [redoEdit, "redo", { status: "error" }, "Nothing to redo", undefined],
    [undoEdit, "undo", { status: "error", refused: "built_on" }, "The agent built on this edit since. Keep or discard its proposal to undo it.", undefined],
  ])("a step that could not be made is a bad toast in the page's words, the engine's as its line (%#)", async (run, route, answer, said, line) => {
    serve(backend, { [`POST api/timelines/t1/${route}`]: () => answer });
    await run();
    expect(titles()).toEqual([said]);
    expect(currentNotices()[0].description).toBe(line);
    expect(currentNotices()[0].data).toMatchObject({ bad: true });
  });

  it("a step that lands tells nothing", async () => {
    serve(backend, {
      "POST api/timelines/t1/undo": () => ({ status: "ok", new_revision: 8, timeline: tl(2) }),
      "GET api/timelines/t1/history": () => ({ revision: 8, steps: [] }),
    });
    await undoEdit();
    expect(titles()).toEqual([]);
    expect(readNow().rev).toBe(8);
  });
});

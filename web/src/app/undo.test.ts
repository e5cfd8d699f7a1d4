import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { fakeBackend, serve } from "./fake-backend";
import { initialState, merge, readNow } from "./store";
import { applyCommands, removeSources, undo } from "./timelines";

let backend: ReturnType<typeof fakeBackend>;
const tl = (n: number): Timeline => ({
  id: "t1",
  tracks: [],
  clips: Array.from({ length: n }, (_, i) => ({ id: `c${i}`, track: "V1", at: i, in: 0, len: 1 })),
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

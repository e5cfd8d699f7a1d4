import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import {
  deleteTimeline, exportTimeline, markHintSeen, readJobs, renameTimeline, reveal, startRender, setMode,
} from "./actions";
import { currentNotices, dismiss } from "../kit/notices";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { timeline } from "../lib/records.fixture";

let backend: ReturnType<typeof fakeBackend>;
const tl = (id: string): Timeline => timeline({ id, name: id });


beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), history: undefined, app: { mode: "pro", hints_seen: ["a"] }, tl: tl("t1"), rev: 2 });
});
afterEach(() => vi.unstubAllGlobals());

describe("app settings", () => {
  it("a hint or a mode shows at once, before the backend answers", async () => {
    const seen = markHintSeen("b");
    expect(readNow().app!.hints_seen).toEqual(["a", "b"]);
    const mode = setMode("lite");
    expect(readNow().app!.mode).toBe("lite");
    (await backend.requests(2)).forEach((c) => c.answer(204));
    await Promise.all([seen, mode]);
    expect(backend.calls.map((c) => [c.method, c.url, c.body])).toEqual([
      ["PATCH", "api/app", { hints_seen: ["b"] }],
      ["PATCH", "api/app", { mode: "lite" }],
    ]);
  });
});

describe("timelines", () => {
  it("deleting the open timeline opens the first one left", async () => {
    serve(backend, {
      "DELETE api/timelines/t1": () => ({}),
      "GET api/timelines/t2/history": () => ({ revision: 5, steps: [] }),
      "GET api/timelines/t2": () => ({ timeline: tl("t2"), revision: 5 }),
      "GET api/timelines": () => [{ id: "t2" }, { id: "t3" }],
    });
    await deleteTimeline("t1");
    expect(readNow()).toMatchObject({ rev: 5, timelines: [{ id: "t2" }, { id: "t3" }] });
    expect(readNow().tl!.id).toBe("t2");
  });

  it("renaming the open timeline renames it in place", async () => {
    serve(backend, { "PATCH api/timelines/t1": () => ({}), "GET api/timelines": () => [{ id: "t1", name: "Cut" }] });
    await renameTimeline("t1", "Cut");
    expect(readNow().tl!.name).toBe("Cut");
    expect(readNow().rev).toBe(2);
  });

  it("exporting without an open timeline is a plain error", async () => {
    merge({ tl: undefined });
    await expect(exportTimeline("otio")).rejects.toThrow("No timeline open");
  });
});

describe("jobs", () => {
  it("reads jobs, presets, the renders folder and only script background work", async () => {
    serve(backend, {
      "GET api/jobs": () => ({ jobs: [{ id: "j" }], presets: [{ id: "h264" }], folder: "/renders" }),
      "GET api/background": () => [{ id: "s", kind: "script" }, { id: "x", kind: "other" }],
    });
    await readJobs();
    expect(readNow()).toMatchObject({ jobs: [{ id: "j" }], presets: [{ id: "h264" }], renders: "/renders", background: [{ id: "s" }] });
  });

  it("a failed background read reaches the caller, with the jobs still taken", async () => {
    serve(backend, {
      "GET api/jobs": () => ({ jobs: [{ id: "j" }], presets: [], folder: "/renders" }),
      "GET api/background": () => new Reply(500, { error: "background list unreadable" }),
    });
    await expect(readJobs()).rejects.toThrow("background list unreadable");
    expect(readNow().jobs).toEqual([{ id: "j" }]);
  });

  it("a backend without the background list reads as none", async () => {
    serve(backend, { "GET api/jobs": () => ({ jobs: [], presets: [], folder: "/r" }) });
    await readJobs();
    expect(readNow()).toMatchObject({ renders: "/r", background: [] });
  });

  it.each([
    ["no path", {}, false, false],
    ["path, numbered", { path: "/x.mp4" }, false, true],
    ["path, replace", { path: "/x.mp4", fileMode: "replace" as const }, true, false],
  ])("render with %s", async (_, order, overwrite, freeName) => {
    serve(backend, { "POST api/jobs": () => ({ id: "j1" }) });
    expect(await startRender({ preset: "h264", ...order })).toEqual({ id: "j1" });
    expect(backend.calls[0].body).toMatchObject({ kind: "render", timeline: "t1", from: 0, to: 0, overwrite, free_name: freeName });
  });
});

describe("showing a file", () => {
  afterEach(() => currentNotices().forEach((n) => dismiss(n.id)));

  it("says nothing when the file browser showed it", async () => {
    serve(backend, { "POST api/reveal": () => ({ path: "/films/cut.mp4", shown: true }) });
    await reveal("/films/cut.mp4");
    expect(backend.calls[0].body).toEqual({ path: "/films/cut.mp4" });
    expect(currentNotices()).toEqual([]);
  });

  it("where nothing can show it, says where it is and copies the path", async () => {
    const copied: string[] = [];
    vi.stubGlobal("navigator", { clipboard: { writeText: async (text: string) => void copied.push(text) } });
    serve(backend, { "POST api/reveal": () => ({ path: "/films/a, b.mp4", shown: false }) });
    await reveal("/films/a, b.mp4");
    const [told] = currentNotices();
    expect(told).toMatchObject({ title: "There is no file browser here to show it in", description: "/films/a, b.mp4" });
    expect(told.data.bad).toBeFalsy();
    told.action!.run();
    await vi.waitFor(() => expect(copied).toEqual(["/films/a, b.mp4"]));
    expect(currentNotices()[0].title).toBe("Copied");
  });

  it("a refusal still fails for its caller to tell", async () => {
    serve(backend, { "POST api/reveal": () => new Reply(400, { error: "no such file" }) });
    await expect(reveal("/films/gone.mp4")).rejects.toThrow("no such file");
    expect(currentNotices()).toEqual([]);
  });
});

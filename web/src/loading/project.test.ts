import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { projectId } from "../state/address";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { onSwitch, switchProject } from "./project";
import { get, leftProject } from "../state/requests";
import { initialState, merge, readNow } from "../state/store";
import { applyCommands } from "./timelines";
import { clip, timeline, track } from "../lib/records.fixture";

let backend: ReturnType<typeof fakeBackend>;
const tl = (clips: number): Timeline =>
  timeline({
    id: "t1",
    tracks: [track({ id: "V1", kind: "video" })],
    clips: Array.from({ length: clips }, (_, i) => clip({ id: `c${i}`, track: "V1", at: i * 10, in: 0, len: 10 })),
  });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  switchProject("p1");
  merge({ ...initialState(), tl: tl(1), rev: 3, path: "/media/p1" });
  backend.calls.length = 0;
});
afterEach(() => vi.unstubAllGlobals());

const edits = () => backend.calls.filter((c) => c.url.endsWith("/apply"));

describe("serial edit queue", () => {
  it("the second of two quick edits waits and carries the revision the first produced", async () => {
    const first = applyCommands([{ cmd: "trim" }]);
    const second = applyCommands([{ cmd: "move" }]);
    await backend.requests(1);
    await settle();
    expect(edits()).toHaveLength(1);
    expect(edits()[0].body).toMatchObject({ base_revision: 3, by: "you", over: "", dry_run: false });
    edits()[0].answer(200, { status: "ok", new_revision: 4, timeline: tl(2) });
    expect(await first).toMatchObject({ new_revision: 4 });
    expect(readNow()).toMatchObject({ rev: 4 });
    await settle();
    expect(edits()).toHaveLength(2);
    expect(edits()[1].body).toMatchObject({ base_revision: 4, ops: [{ cmd: "move" }] });
    edits()[1].answer(200, { status: "ok", new_revision: 5, timeline: tl(3) });
    await second;
    expect(readNow().rev).toBe(5);
    expect(readNow().tl!.clips).toHaveLength(3);
  });

  it("a failed edit does not hold up the next one", async () => {
    const first = applyCommands([{ cmd: "bad" }]);
    const second = applyCommands([{ cmd: "good" }]);
    await backend.requests(1);
    edits()[0].answer(500, { error: "engine fell over" });
    await expect(first).rejects.toThrow("engine fell over");
    await settle();
    expect(edits()[1].body).toMatchObject({ base_revision: 3 });
    edits()[1].answer(200, { status: "ok", new_revision: 4, timeline: tl(1) });
    await expect(second).resolves.toMatchObject({ status: "ok" });
  });

  it("a stale answer reopens the timeline so the next edit is on the current revision", async () => {
    const edit = applyCommands([{ cmd: "trim" }]);
    await backend.requests(1);
    edits()[0].answer(200, { status: "stale" });
    await settle();
    const reopen = backend.calls.find((c) => c.url === "api/timelines/t1")!;
    reopen.answer(200, { timeline: tl(2), revision: 9 });
    await edit;
    expect(readNow().rev).toBe(9);
    expect(localStorage.getItem("tulvo-editor:timeline:/media/p1")).toBe("t1");
  });

  it("without an open timeline an edit fails with a plain error", async () => {
    merge({ tl: undefined });
    await expect(applyCommands([])).rejects.toThrow("no timeline");
  });
});

describe("project switch", () => {
  it("drops answers still in flight for the old project", async () => {
    const seen = vi.fn();
    get("project").then(seen, seen);
    const edit = applyCommands([{ cmd: "trim" }]);
    edit.then(seen, seen);
    await backend.requests(2);
    switchProject("p2");
    for (const call of backend.calls.slice(0, 2)) call.answer(200, { status: "ok", project: { name: "Old" }, new_revision: 8, timeline: tl(4) });
    await settle();
    expect(seen.mock.calls.map(([answer]) => leftProject(answer))).toEqual([true, true]);
    expect(readNow()).toMatchObject({ rev: 0, tl: undefined, project: undefined });
    expect(window.location.pathname).toBe("/p/p2/");
    expect(projectId()).toBe("p2");
  });

  it("tells the backend which project is on screen, calls its listeners and keeps the old one's data", async () => {
    const moves: unknown[] = [];
    const remove = onSwitch((from, to) => moves.push([from, to]));
    switchProject("p2");
    expect(backend.calls.at(-1)).toMatchObject({ method: "POST", url: "api/focus", body: {} });
    expect(readNow().tl).toBeUndefined();
    switchProject("p1");
    expect(readNow()).toMatchObject({ rev: 3, path: "/media/p1" });
    switchProject(undefined);
    expect(window.location.pathname + window.location.search).toBe("/?home");
    expect(moves).toEqual([["p1", "p2"], ["p2", "p1"], ["p1", undefined]]);
    remove();
  });

  it("a focus the backend refuses is warned of once, however often it fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    for (const next of ["p2", "p1"]) {
      switchProject(next);
      backend.calls.at(-1)!.answer(500, { error: "no such project" });
      await settle();
    }
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it("switching to the project already shown does nothing", () => {
    switchProject("p1");
    expect(backend.calls).toHaveLength(0);
    expect(readNow().rev).toBe(3);
  });
});

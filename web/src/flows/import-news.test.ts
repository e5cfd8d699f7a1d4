import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { switchProject } from "../loading/project";
import { initialState, merge, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { Source } from "../lib/records";
import { source } from "../lib/records.fixture";
import { viewNow, setView } from "../view/view";
import { announceImports, failureBatch, firstNames, importedSummary, reportFailures, timelineImported } from "./import-news";

const clipSource = (id: string) => source({ id, poster: "p.jpg" });
const picture = (id: string) => source({ id, poster: "p.jpg", still: true });
const sound = (id: string) => source({ id });
const titles = () => currentNotices().map((n) => n.title).reverse();

beforeEach(() => {
  merge(initialState());
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("what came in", () => {
  it.each<[string, Source[], string | undefined, string[]]>([
    ["two clips and a picture", [clipSource("a"), picture("b"), clipSource("c")], "2 clips and 1 picture are in", ["clip", "picture"]],
    ["one sound file", [sound("a")], "1 sound file is in", ["sound"]],
    ["one of each", [sound("a"), picture("b"), clipSource("c")], "1 clip, 1 picture, and 1 sound file are in", ["clip", "picture", "sound"]],
    ["nothing", [], undefined, []],
  ])("%s", (_name, sources, title, kinds) => {
    const summary = importedSummary(sources);
    expect(summary?.title).toBe(title);
    if (summary) expect(summary.kinds).toEqual(kinds);
  });

  it("waits until every import is final and its source is in, then offers to show them", () => {
    const queued = [{ id: "i1", name: "a.mov", status: "queued" }, { id: "i2", name: "b.png", status: "working" }];
    merge({ imports: queued });
    announceImports(queued);
    expect(titles()).toEqual(["Importing 2 files"]);
    merge({ imports: [{ ...queued[0], status: "done" }, { ...queued[1], status: "done" }], sources: { i1: clipSource("i1") } });
    expect(titles()).toHaveLength(1);
    merge({ sources: { i1: clipSource("i1"), i2: picture("i2") } });
    expect(titles()).toEqual(["Importing 2 files", "1 clip and 1 picture are in"]);
    setView({ page: "edit" });
    currentNotices()[0].action!.run();
    expect(viewNow().page).toBe("media");
    // Told once: later changes of the store say nothing more.
    merge({ imports: [] });
    expect(titles()).toHaveLength(2);
  });

  it.each<[string, Json[], string[]]>([
    ["one file", [{ id: "i1", name: "a.mov", status: "queued" }], ["Importing a.mov"]],
    ["files all in the pool already", [{ id: "i1", status: "skipped" }, { id: "i2", status: "skipped" }], ["Those files are in the pool already"]],
    ["a batch that failed at once", [{ id: "i1", status: "failed" }], []],
  ])("announces %s", (_name, records, expected) => {
    announceImports(records);
    expect(titles()).toEqual(expected);
  });

  it("a switch to another project ends the wait, so coming back tells nothing", () => {
    vi.stubGlobal("fetch", fakeBackend().fetch);
    switchProject("p1");
    const queued = [{ id: "i1", name: "a.mov", status: "queued" }];
    merge({ imports: queued });
    announceImports(queued);
    switchProject("p2");
    switchProject("p1");
    merge({ imports: [{ ...queued[0], status: "done" }], sources: { i1: clipSource("i1") } });
    expect(titles()).toEqual(["Importing a.mov"]);
    switchProject(undefined);
    vi.unstubAllGlobals();
  });

  it("a batch whose imports all fail says nothing when they end", () => {
    const queued = [{ id: "i1", name: "a.mov", status: "queued" }];
    merge({ imports: queued });
    announceImports(queued);
    merge({ imports: [{ ...queued[0], status: "failed" }] });
    expect(titles()).toEqual(["Importing a.mov"]);
  });
});

describe("the failure batch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const event = (id: string, status: string, more: Json = {}) => ({ type: "import", import: { id, name: `${id}.mov`, status, ...more } });

  it("groups failures by reason 600 ms after the last one, leaving out stopped ones", () => {
    const batch = failureBatch();
    batch(event("a", "failed", { why: "missing" }));
    vi.advanceTimersByTime(500);
    batch(event("raw", "failed", { why: "raw" }));
    batch(event("b", "failed", { why: "missing" }));
    batch(event("c", "failed", { why: "stopped" }));
    batch(event("d", "done"));
    vi.advanceTimersByTime(599);
    expect(currentNotices()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(currentNotices().reverse().map((n) => [n.title, n.description])).toEqual([
      ["2 files could not be imported", "Not there any more. Is its drive plugged in?"],
      ["raw.mov could not be imported", "Camera RAW isn’t read yet. Bring in the camera’s ProRes, or a DPX or EXR sequence."],
    ]);
  });

  it("tells a failure once, and again after the import was tried again", () => {
    const report = vi.fn();
    const batch = failureBatch(report);
    batch(event("a", "failed", { error: "no such file" }));
    batch(event("a", "failed", { error: "no such file" }));
    vi.advanceTimersByTime(600);
    batch(event("a", "failed", { error: "no such file" }));
    vi.advanceTimersByTime(600);
    expect(report).toHaveBeenCalledTimes(1);
    batch(event("a", "working"));
    batch(event("a", "failed", { error: "no such file" }));
    vi.advanceTimersByTime(600);
    expect(report).toHaveBeenCalledTimes(2);
    expect(report.mock.calls.map((c) => c[0].length)).toEqual([1, 1]);
  });

  it("makes the backend's words a sentence when there is no reason word", () => {
    reportFailures([{ id: "a", name: "a.mov", status: "failed", error: "it can't be read" }, { id: "b", name: "b.mov", status: "failed" }]);
    expect(currentNotices().reverse().map((n) => [n.title, n.description])).toEqual([
      ["a.mov could not be imported", "It can’t be read."],
      ["b.mov could not be imported", undefined],
    ]);
  });
});

describe("timelines built after their media", () => {
  it.each<[string, unknown, string | undefined]>([
    ["none", [], undefined],
    ["three", ["a", "b", "c"], "a, b, c"],
    ["five", ["a", "b", "c", "d", "e"], "a, b, c …"],
  ])("names the first three missing of %s", (_name, list, line) => {
    expect(firstNames(list)).toBe(line);
  });

  it("offers to open the timeline, naming the clips not found", () => {
    const open = vi.fn();
    timelineImported({ type: "timeline_import", name: "Cut", timeline: "t2", missing: 2, not_found: ["a.mov", 4, "b.mov"] }, open);
    const [notice] = currentNotices();
    expect([notice.title, notice.description, notice.action?.label]).toEqual(["Cut · 2 clips not found", "a.mov, b.mov", "Open"]);
    notice.action!.run();
    expect(open).toHaveBeenCalledWith("t2");
  });

  it("counts and names what the import left out", () => {
    timelineImported(
      { type: "timeline_import", name: "Cut", timeline: "t2", missing: 1, not_found: ["a.mov"], refused: 3, dropped: 1, not_placed: ["Shot: it is shorter than a frame", "R2: its wipe W001 is read as a cut"] },
      vi.fn(),
    );
    timelineImported({ type: "timeline_import", name: "Whole", timeline: "t3", refused: 0, dropped: 0, not_placed: [] }, vi.fn());
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([
      ["Whole", undefined],
      ["Cut · 1 clip not found · 4 items left out", "a.mov · Shot: it is shorter than a frame, R2: its wipe W001 is read as a cut"],
    ]);
  });

  it("tells an error with the name", () => {
    timelineImported({ type: "timeline_import", name: "Cut", error: "no media came in" }, vi.fn());
    expect(currentNotices().map((n) => [n.title, n.description, n.action])).toEqual([["That timeline could not be read", "Cut: no media came in", undefined]]);
  });
});

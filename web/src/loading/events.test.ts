import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setProject } from "../state/address";
import { closeStream, connectionState, followPageLife, listen, offlineAfterMs, openStream, problemsSeen, reopenAfterMs } from "./events";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { FakeEventSource } from "../fakes/fake-event-source";
// Loading hands the stream its reads, as on the page.
import "./load";
import { switchProject } from "./project";
import { currentNotices, dismiss } from "../kit/notices";
import { initialState, merge, readNow, type Json } from "../state/store";
import { timeline } from "../lib/records.fixture";

let backend: ReturnType<typeof fakeBackend>;
let problems: string[] = [];
let proposals: Json[] = [];
const flush = () => vi.advanceTimersByTimeAsync(0);
const urls = () => backend.calls.map((c) => `${c.method} ${c.url}`);

const tl = timeline({ id: "t1" });

beforeEach(() => {
  vi.useFakeTimers();
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("EventSource", FakeEventSource);
  FakeEventSource.made = [];
  closeStream();
  setProject("p1");
  merge({ ...initialState(), app: { project: { id: "p1", name: "Demo", path: "/work/Demo" }, mode: "pro" }, project: { id: "p1" }, tl, rev: 3 });
  serve(backend, {
    "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [{ id: "p1" }] }),
    "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }], problems }),
    "GET api/timelines/t1/history": () => ({ revision: 4, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: tl, revision: 4 }),
    "GET api/timelines": () => [{ id: "t1" }],
    "GET api/jobs": () => ({ jobs: [] }),
    "GET api/background": () => [],
    "GET api/imports": () => [],
    "GET api/agent/runs": () => [{ id: "r1", steps: ["a", "b", "c"] }],
    "GET api/proposals?all=1&drafts=1": () => proposals,
  });
});
afterEach(() => {
  closeStream();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function live(): FakeEventSource {
  openStream();
  const stream = FakeEventSource.last();
  stream.open();
  return stream;
}

describe("opening and closing", () => {
  it("opens one stream for the project's address, named by the window label", () => {
    sessionStorage.setItem("tulvo-editor:window", "b-a b");
    openStream();
    openStream();
    expect(FakeEventSource.made).toHaveLength(1);
    expect(FakeEventSource.last().url).toBe("api/events?page=1&window=b-a%20b");
  });

  it("a project switch closes the stream and a first open sends no back event", async () => {
    const backs: Json[] = [];
    listen((e) => e.type === "back" && backs.push(e));
    const stream = live();
    expect(connectionState()).toBe("live");
    expect(backs).toEqual([]);
    switchProject("p2");
    expect(stream.readyState).toBe(FakeEventSource.CLOSED);
    expect(connectionState()).toBe("connecting");
  });
});

describe("breaks", () => {
  it("shows offline only after 4 s of break, and on return clears it, resyncs and sends back", async () => {
    const seen: string[] = [];
    listen((e) => seen.push(String(e.type)));
    const stream = live();
    stream.fail();
    await vi.advanceTimersByTimeAsync(offlineAfterMs - 1);
    expect(readNow().offline).toBe(false);
    stream.fail();
    await vi.advanceTimersByTimeAsync(1);
    expect(readNow().offline).toBe(true);
    stream.open();
    await flush();
    expect(readNow().offline).toBe(false);
    expect(seen).toEqual(["back"]);
    expect(urls()).toEqual(expect.arrayContaining(["GET api/app", "GET api/project", "GET api/timelines/t1", "GET api/jobs", "GET api/imports"]));
    expect(readNow().open).toEqual([{ id: "p1" }]);
  });

  it("a break shorter than 4 s never shows offline", async () => {
    const stream = live();
    stream.fail();
    await vi.advanceTimersByTimeAsync(offlineAfterMs - 100);
    stream.open();
    await vi.advanceTimersByTimeAsync(offlineAfterMs);
    expect(readNow().offline).toBe(false);
  });

  it("reopens a stream the browser closed for good, but leaves a retrying one alone", async () => {
    const retrying = live();
    retrying.fail();
    await vi.advanceTimersByTimeAsync(reopenAfterMs * 2);
    expect(FakeEventSource.made).toHaveLength(1);
    retrying.fail(true);
    await vi.advanceTimersByTimeAsync(reopenAfterMs);
    expect(FakeEventSource.made).toHaveLength(2);
    FakeEventSource.last().fail(true);
    await vi.advanceTimersByTimeAsync(reopenAfterMs);
    expect(FakeEventSource.made).toHaveLength(3);
    FakeEventSource.last().open();
    await flush();
    expect(readNow().offline).toBe(false);
    expect(connectionState()).toBe("live");
  });

  it("after the backend said the project went away, the reopened stream loads the app", async () => {
    const stream = live();
    stream.send({ type: "app" });
    expect(connectionState()).toBe("switching");
    stream.fail();
    await vi.advanceTimersByTimeAsync(offlineAfterMs);
    expect(readNow().offline).toBe(false);
    stream.open();
    await flush();
    expect(urls()[0]).toBe("GET api/app");
    expect(urls()).toContain("GET api/project");
  });
});

describe("a page out of sight", () => {
  let unfollow: () => void;
  beforeEach(() => {
    unfollow = followPageLife();
  });
  afterEach(() => unfollow());

  const life = {
    cache: { hide: () => window.dispatchEvent(new Event("pagehide")), show: () => window.dispatchEvent(new Event("pageshow")) },
    freeze: { hide: () => document.dispatchEvent(new Event("freeze")), show: () => document.dispatchEvent(new Event("resume")) },
  };

  it.each(Object.entries(life))("%s: closes its stream, and back on screen reopens it and resyncs", async (_name, { hide, show }) => {
    const seen: string[] = [];
    listen((e) => seen.push(String(e.type)));
    const stream = live();
    hide();
    expect(stream.readyState).toBe(FakeEventSource.CLOSED);
    await vi.advanceTimersByTimeAsync(offlineAfterMs + reopenAfterMs);
    expect(FakeEventSource.made).toHaveLength(1);
    expect(readNow().offline).toBe(false);
    show();
    expect(FakeEventSource.made).toHaveLength(2);
    FakeEventSource.last().open();
    await flush();
    expect(seen).toEqual(["back"]);
    expect(urls()).toEqual(expect.arrayContaining(["GET api/app", "GET api/project", "GET api/timelines/t1", "GET api/jobs"]));
  });

  it("a first show, or a show after the stream was closed on purpose, opens nothing", () => {
    window.dispatchEvent(new Event("pageshow"));
    expect(FakeEventSource.made).toHaveLength(0);
    live();
    life.cache.hide();
    closeStream();
    life.cache.show();
    expect(FakeEventSource.made).toHaveLength(1);
  });

  it("a stream waiting to be reopened after a refusal is reopened at once when the page is back", async () => {
    live().fail(true);
    life.cache.hide();
    await vi.advanceTimersByTimeAsync(reopenAfterMs);
    expect(FakeEventSource.made).toHaveLength(1);
    life.cache.show();
    expect(FakeEventSource.made).toHaveLength(2);
  });
});

describe("events change the store", () => {
  it.each([
    ["equal revision reads only the list", { type: "timeline", timeline: "t1", rev: 3 }, false],
    ["missing revision counts as 0", { type: "timeline", timeline: "t1" }, false],
    ["another timeline", { type: "timeline", timeline: "t2", rev: 9 }, false],
    ["higher revision reopens the timeline", { type: "timeline", timeline: "t1", rev: 4 }, true],
  ])("timeline event: %s", async (_name, event, reopens) => {
    live().send(event);
    await flush();
    expect(urls()).toContain("GET api/timelines");
    expect(urls().includes("GET api/timelines/t1")).toBe(reopens);
  });

  it("projects without open change nothing; with open they set open and the app's open", () => {
    const stream = live();
    const before = readNow();
    stream.send({ type: "projects" });
    expect(readNow()).toBe(before);
    stream.send({ type: "activity", open: [{ id: "p9" }] });
    expect(readNow().open).toEqual([{ id: "p9" }]);
    expect(readNow().app?.open).toEqual([{ id: "p9" }]);
  });

  it("upserts jobs and background first, imports and runtime parts in place", () => {
    const stream = live();
    merge({ jobs: [{ id: "j1", state: "queued" }], imports: [{ id: "i1" }], runtime: [{ name: "ffmpeg", state: "missing" }] });
    stream.send({ type: "job", job: { id: "j2" } });
    stream.send({ type: "job", job: { id: "j1", state: "done" } });
    stream.send({ type: "background", background: { id: "b1" } });
    stream.send({ type: "import", import: { id: "i2" } });
    stream.send({ type: "runtime", component: { name: "ffmpeg", kind: "tool", state: "ready" } });
    stream.send({ type: "runtime", component: { name: "house", kind: "agent", state: "ready" } });
    const s = readNow();
    expect(s.jobs).toEqual([{ id: "j2" }, { id: "j1", state: "done" }]);
    expect(s.background).toEqual([{ id: "b1" }]);
    expect(s.imports).toEqual([{ id: "i1" }, { id: "i2" }]);
    expect(s.runtime).toEqual([{ name: "ffmpeg", kind: "tool", state: "ready" }]);
  });

  it("keeps each import's latest record and leaves telling failures to the file flows", () => {
    const stream = live();
    for (const n of currentNotices()) dismiss(n.id);
    merge({ imports: [{ id: "a", status: "done" }] });
    stream.send({ type: "import", import: { id: "a", name: "a.mov", status: "working", step: "Reading" } });
    stream.send({ type: "import", import: { id: "a", name: "a.mov", status: "failed", why: "unreadable" } });
    stream.send({ type: "import", import: { id: "failed_1", name: "x.mov", status: "failed", error: "There is no such file" } });
    expect(readNow().imports.map((i) => [i.id, i.status])).toEqual([["a", "failed"], ["failed_1", "failed"]]);
    expect(currentNotices()).toEqual([]);
  });

  it("mode and app settings change the app", () => {
    const stream = live();
    stream.send({ type: "mode", mode: "lite" });
    stream.send({ type: "app_settings", hints_seen: ["dock"] });
    expect(readNow().app).toMatchObject({ mode: "lite", notify: true, hints_seen: ["dock"] });
    stream.send({ type: "app_settings", notify: false });
    expect(readNow().app).toMatchObject({ notify: false, hints_seen: [] });
  });

  it("a warning is remembered and reaches listeners, which can stop listening; bad data is skipped", () => {
    const stream = live();
    const heard: Json[] = [];
    const stop = listen((e) => heard.push(e));
    stream.send("not json");
    stream.send({ type: "warning", error: "disk full" });
    stop();
    stream.send({ type: "warning", error: "again" });
    expect(heard).toEqual([{ type: "warning", error: "disk full" }]);
    expect(problemsSeen.has("disk full")).toBe(true);
  });

  it("a project event reads the project again and each new problem becomes a warning once", async () => {
    const stream = live();
    problems = ["clip c1 lost its file"];
    const warnings: unknown[] = [];
    listen((e) => e.type === "warning" && warnings.push(e.error));
    stream.send({ type: "project" });
    await flush();
    stream.send({ type: "project" });
    await flush();
    expect(urls().filter((u) => u === "GET api/project")).toHaveLength(2);
    expect(warnings).toEqual(["clip c1 lost its file"]);
    problems = [];
  });
});

describe("agent runs and proposals", () => {
  const stored = { id: "r1", status: "working", steps: ["s0", "s1", "s2", "s3", "s4"], images: ["i.png"] };

  it.each([
    ["from 0 replaces the run", 0, { id: "r1", status: "done", steps: ["n"] }],
    ["from 3 keeps three stored steps, then the new ones, and the images", 3,
      { id: "r1", status: "done", steps: ["s0", "s1", "s2", "n"], images: ["i.png"] }],
  ])("a run event %s", (_name, from, expected) => {
    merge({ runs: [{ id: "r0" }, stored] });
    live().send({ type: "run", from, run: { id: "r1", status: "done", steps: ["n"] } });
    expect(readNow().runs).toEqual([{ id: "r0" }, expected]);
    expect(urls()).not.toContain("GET api/agent/runs");
  });

  it.each([
    ["past the stored steps", [{ id: "r1", steps: ["a", "b", "c"] }]],
    ["for a run not stored", []],
  ])("a run event from 5 %s reads all runs", async (_name, runs) => {
    merge({ runs });
    live().send({ type: "run", from: 5, run: { id: "r1", steps: ["f"] } });
    await flush();
    expect(urls()).toContain("GET api/agent/runs");
    expect(readNow().runs).toEqual([{ id: "r1", steps: ["a", "b", "c"] }]);
  });

  const open = { id: "p1", timeline: "t1", status: "open", after: tl };
  it.each([
    ["with a label for the open timeline shows the new work", { label: "Trim", timeline: "t1" }, false],
    ["without a label leaves the original on screen", { timeline: "t1" }, true],
    ["for another timeline leaves it", { label: "Trim", timeline: "t2" }, true],
    ["naming a proposal that is not listed leaves it", { label: "Trim", timeline: "t1", proposal: "p9" }, true],
  ])("a proposal event %s", async (_name, fields, original) => {
    proposals = [open, { id: "d1", timeline: "t1", draft: true }];
    merge({ original: true });
    live().send({ type: "proposal", proposal: "p1", ...fields });
    await flush();
    expect(readNow().proposals.map((p) => p.id)).toEqual(["p1"]);
    expect(readNow().drafts.map((p) => p.id)).toEqual(["d1"]);
    expect(readNow().original).toBe(original);
    proposals = [];
  });

  it("a failed read of the proposals is told, and the store keeps the last list", async () => {
    const kept = [{ id: "p1", timeline: "t1", status: "open", after: tl }];
    merge({ proposals: kept });
    const failing = fakeBackend();
    vi.stubGlobal("fetch", failing.fetch);
    serve(failing, { "GET api/proposals": () => new Reply(500, { error: "the proposals file is unreadable" }) });
    live().send({ type: "proposal", proposal: "p1", label: "Trim", timeline: "t1" });
    await flush();
    await flush();
    const told = currentNotices().find((n) => n.title === "The proposals could not be read");
    expect(told?.description).toBe("The proposals file is unreadable.");
    expect(readNow().proposals).toEqual(kept);
    currentNotices().forEach((n) => dismiss(n.id));
    proposals = [];
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, timeline } from "../lib/records.fixture";
import { setThread, viewNow } from "../view/view";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { askAgent } from "../app/ask-agent";
import {
  chosenEffort,
  chosenHarness,
  contextSentence,
  harnessOfThread,
  languageSentence,
  mergeRunEvent,
  onRunsRead,
  readRunsAndAgents,
  runOptions,
  type Harness,
} from "./runs";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";

const harnesses: Harness[] = [
  { id: "claude", status: "missing", models: [] },
  { id: "mine", status: "ready", models: [{ id: "m1", efforts: ["low", "high"] }, { id: "m2" }] },
  { id: "other", status: "ready", model: "o2", models: [{ id: "o1" }, { id: "o2", efforts: ["low", "medium", "max"] }] },
];

describe("agent choice", () => {
  it.each([
    ["the preference", "other", "mine", "other"],
    ["the default without a preference", "", "mine", "mine"],
    ["the default when the preferred agent was removed", "gone", "other", "other"],
    ["the first when neither is listed", "gone", "gone-too", "claude"],
  ])("takes %s", (_, harness, fallback, want) => {
    expect(chosenHarness(harnesses, fallback, { harness })?.id).toBe(want);
  });

  it("a thread keeps the agent of its first run unless that agent is gone", () => {
    const runs = [{ id: "r1", thread: "r1", agent: "other" }, { id: "r2", thread: "r1", agent: "mine" }, { id: "r3", thread: "r3", agent: "gone" }];
    expect(harnessOfThread("r1", runs, harnesses, "mine", { harness: "" })?.id).toBe("other");
    expect(harnessOfThread("r3", runs, harnesses, "mine", { harness: "" })?.id).toBe("mine");
  });

  it.each([
    ["the wanted level", ["low", "high"], "high", "high"],
    ["medium when the wanted one is not taken", ["low", "medium", "max"], "high", "medium"],
    ["the first without the wanted one or medium", ["low", "high"], "max", "low"],
    ["nothing for a model without levels", [], "high", ""],
  ])("effort falls back to %s", (_, efforts, wanted, want) => {
    expect(chosenEffort({ id: "m", efforts }, wanted)).toBe(want);
  });

  it("run options carry only what has a value, and the agent's own model when none was picked", () => {
    const prefs = { harness: "", model: {}, effort: "high", plan: false };
    expect(runOptions(harnesses[2], prefs)).toEqual({ agent: "other", model: "o2", effort: "medium" });
    expect(runOptions(harnesses[1], { ...prefs, model: { mine: "m2" } }, ["data:image/png;base64,x"], true)).toEqual({
      agent: "mine",
      model: "m2",
      images: ["data:image/png;base64,x"],
      again: true,
    });
  });
});

describe("prompt sentences", () => {
  it.each([
    ["en-US", ""],
    ["en-GB", "The artist's app is in British English: reply in British English, unless they write to you in another language."],
  ])("%s", (locale, want) => {
    expect(languageSentence(locale)).toBe(want);
  });

  const tl = timeline({
    id: "t1",
    name: "Cut",
    fps: 25,
    clips: [clip({ id: "c1", src: "s1", track: "V1", at: 25, len: 50 })],
  });
  it("says the page, the playhead, the selection, the marks and the source on screen", () => {
    const view = { sel: ["c1", "nope"], recIn: 25, recOut: undefined, src: "s2" };
    expect(contextSentence({ tl, lite: false, page: "edit", playhead: 50.4, view })).toBe(
      "The artist has the timeline “Cut” (id t1) open on the Edit page. The playhead is at 00:00:02:00 (record frame 50). " +
        "Selected: c1 (s1 on V1, 00:00:01:00–00:00:03:00). Timeline marks: in 00:00:01:00 (frame 25), out none. The source viewer has s2.",
    );
    expect(contextSentence({ tl, lite: true, page: "edit", playhead: 0, view: { sel: [] } })).toBe(
      "The artist has the timeline “Cut” (id t1) open in Lite, which counts time in seconds from the start. The playhead is at 0 s (record frame 0).",
    );
    expect(contextSentence({ tl: undefined, lite: false, page: "edit", playhead: 0, view: { sel: [] } })).toBe("");
  });
});

describe("run events", () => {
  const steps = (n: number, tag: string) => Array.from({ length: n }, (_, i) => ({ kind: "text", text: `${tag}${i}` }));
  it("a run event from 3 keeps the first three of five stored steps and appends the incoming ones", () => {
    const stored = { id: "r1", steps: steps(5, "old"), images: ["data:image/png;base64,a"] };
    const merged = mergeRunEvent(stored, { id: "r1", status: "done", steps: steps(2, "new") }, 3);
    expect(merged?.steps).toEqual([...steps(3, "old"), ...steps(2, "new")]);
    expect(merged).toMatchObject({ status: "done", images: ["data:image/png;base64,a"] });
    expect(mergeRunEvent({ id: "r1", steps: steps(2, "old") }, { id: "r1", steps: [] }, 3)).toBeUndefined();
    expect(mergeRunEvent(undefined, { id: "r1", steps: [] }, 1)).toBeUndefined();
  });
});

describe("starting and reading", () => {
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    merge({ ...initialState(), tl: timeline({ id: "t1", name: "Cut" }), harnesses, defaultHarness: "mine" });
    setThread(undefined);
    for (const n of currentNotices()) dismiss(n.id);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("asking posts the turn with the sentences and options, then shows its thread", async () => {
    serve(backend, { "POST api/agent/runs": () => ({ id: "r9", thread: "r9", status: "running", steps: [] }) });
    expect(await askAgent("Tighten it", undefined, { context: false })).toBe(true);
    expect(backend.calls[0].body).toEqual({ prompt: "Tighten it", timeline: "t1", context: "", thread: "", agent: "mine", model: "m1", effort: "low" });
    expect(viewNow().thread).toBe("r9");
    expect(readNow().runs.map((r) => r.id)).toEqual(["r9"]);
  });

  it("a refused start says the agent did not start and answers false", async () => {
    serve(backend, { "POST api/agent/runs": () => new Reply(400, { error: "no agent \"x\"" }) });
    expect(await askAgent("Go", "r1")).toBe(false);
    expect(currentNotices()[0]).toMatchObject({ title: "The agent did not start", description: "No agent \"x\"." });
    expect(viewNow().thread).toBeUndefined();
  });

  it("reads runs and proposals together, then the agents", async () => {
    serve(backend, {
      "GET api/agent/runs": () => [{ id: "r1", thread: "r1" }],
      "GET api/proposals": () => [{ id: "p1", draft: false }, { id: "d1", draft: true }],
      "GET api/agents": () => ({ harnesses: [{ id: "a", status: "ready" }], default: "a" }),
    });
    const heard: unknown[] = [];
    const stop = onRunsRead((runs) => heard.push(runs.length));
    await readRunsAndAgents();
    stop();
    await settle();
    expect(heard).toEqual([1]);
    const s = readNow();
    expect([s.runs.length, s.proposals[0].id, s.drafts[0].id, s.defaultHarness, s.hasAgent]).toEqual([1, "p1", "d1", "a", true]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { timeline } from "../lib/records.fixture";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import {
  askToRedoMisfits, discardAskNow, discardWithConfirmation, isBusy, keepable, keepWithNotice, misfitLine, setDiscardAsk,
} from "./proposal-actions";
import { initialState, merge, type Json, type Proposal } from "../state/store";

let backend: ReturnType<typeof fakeBackend>;
const after = timeline({ id: "t1" });
const open = (fields: Partial<Proposal> = {}): Proposal => ({ id: "p1", timeline: "t1", status: "open", run: "r1", after, ...fields });
const titles = () => currentNotices().map((n) => n.title);

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), tl: timeline({ id: "t1" }) });
  setDiscardAsk({ n: 0 });
});
afterEach(() => {
  currentNotices().forEach((n) => dismiss(n.id));
  vi.unstubAllGlobals();
});

describe("a busy proposal", () => {
  const run = (fields: Json) => ({ id: "r1", thread: "th1", status: "done", ...fields });
  const script = (fields: Json) => ({ id: "b1", kind: "script", thread: "th1", status: "running", ...fields });
  it.each([
    ["its run goes on", [run({ status: "running" })], [], true],
    ["its run ended", [run({})], [], false],
    ["its run ended but a script runs in its thread", [run({})], [script({})], true],
    ["the script ended", [run({})], [script({ status: "done" })], false],
    ["a script runs in another thread", [run({})], [script({ thread: "th2" })], false],
    ["a render is no script", [run({})], [script({ kind: "render" })], false],
    ["a later run works on it", [run({}), { id: "r2", proposal: "p1", status: "paused" }], [], true],
  ])("%s: busy %s", (_, runs, background, want) => {
    expect(isBusy(open(), { runs, background })).toBe(want);
  });

  it("a busy proposal, or any while a draft is open, is not keepable", () => {
    merge({ proposals: [open()], runs: [{ id: "r1", thread: "th1", status: "done" }] });
    expect(keepable()?.id).toBe("p1");
    merge({ background: [{ id: "b1", kind: "script", thread: "th1", status: "running" }] });
    expect(keepable()).toBeUndefined();
    merge({ background: [], drafts: [open({ id: "d1", draft: true })] });
    expect(keepable()).toBeUndefined();
  });
});

describe("keep", () => {
  it.each([
    ["kept", new Reply(200, { status: "ok" }), "Kept. Undo takes it back."],
    ["refused by the backend", new Reply(200, { status: "stale", error: "The timeline changed" }), "The timeline changed"],
    ["a failed request", new Reply(500, { error: "boom" }), "The proposal could not be kept"],
  ])("%s tells the artist", async (_, reply, want) => {
    serve(backend, {
      "POST api/proposals/p1/keep": () => reply,
      "GET api/proposals": () => [],
      "GET api/timelines/t1": () => ({ timeline: after, rev: 2 }),
      "GET api/": () => ({}),
    });
    await keepWithNotice("p1");
    await settle();
    expect(titles()[titles().length - 1]).toBe(want);
  });
});

describe("discard", () => {
  it("asks first when the artist's edits ride on it", () => {
    merge({ proposals: [open({ batches: [{ n: 1, by: "agent" }, { n: 2, by: "you" }, { n: 3, by: "you" }] })] });
    discardWithConfirmation("p1");
    expect(discardAskNow()).toEqual({ id: "p1", n: 2 });
    expect(backend.calls).toEqual([]);
  });

  it("discards at once without them, and says when that fails", async () => {
    merge({ proposals: [open({ batches: [{ n: 1, by: "agent" }] })] });
    serve(backend, { "POST api/proposals/p1/discard": () => new Reply(500, { error: "disk full" }) });
    discardWithConfirmation("p1");
    await settle();
    await settle();
    expect(discardAskNow().id).toBeUndefined();
    expect(backend.calls.map((c) => `${c.method} ${c.url}`)).toEqual(["POST api/proposals/p1/discard"]);
    expect(titles()).toContain("The proposal could not be discarded");
  });
});

it("a misfit line is its label and why it no longer fits", () => {
  expect(misfitLine({ label: "Trim", kind: "gone" })).toBe("Trim · the clip it changes is gone");
});

describe("asking to redo the misfits", () => {
  const stale = open({ status: "stale", misfits: [{ label: "Old", kind: "room" }] });
  const runs = [{ id: "r1", thread: "th1", agent: "codex", status: "done" }];

  it.each([
    ["the refit's misfits", [{ label: "Trim", kind: "gone", clip: "c1" }, { label: "Move", kind: "locked" }], "Trim · c1 is gone; Move · its track is locked"],
    ["the proposal's own when the refit lists none", [], "Old · there is no room for it now"],
  ])("starts a turn in its thread with %s", async (_, misfits, lines) => {
    merge({ runs, proposals: [stale] });
    const started: Json[] = [];
    serve(backend, {
      "POST api/proposals/p1/refit": () => ({ misfits }),
      "GET api/proposals": () => [stale],
      "POST api/agent/runs": (call) => (started.push(call.body as Json), { id: "r2", thread: "th1", status: "running" }),
    });
    await askToRedoMisfits(stale);
    expect(started).toHaveLength(1);
    expect(started[0]).toMatchObject({
      prompt: `Some of your edits no longer fit the timeline, which I changed since: ${lines}. Redo them on the timeline as it is now.`,
      timeline: "t1", context: "", thread: "th1", agent: "codex",
    });
  });

  it("a failed start is told", async () => {
    merge({ runs, proposals: [stale] });
    serve(backend, {
      "POST api/proposals/p1/refit": () => ({ misfits: [] }),
      "GET api/proposals": () => [stale],
      "POST api/agent/runs": () => new Reply(409, { error: "busy" }),
    });
    await askToRedoMisfits(stale);
    expect(titles()).toContain("The agent did not start");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { clip, timeline } from "../lib/records.fixture";
import { initialState, merge, readNow, type AppState, type Proposal } from "../state/store";
import { hideHint, hintNow, hintText, nextHint, watchHints } from "./hints";

const empty = timeline({ id: "t1", clips: [] });
const filled = timeline({ id: "t1", clips: [clip({ id: "c1" })] });
const ready = { id: "p1", timeline: "t1", status: "open", after: filled } as unknown as Proposal;
const state = (over: Partial<AppState>): AppState => ({ ...initialState(), app: { mode: "pro", hints_seen: [] }, ...over });

describe("nextHint", () => {
  it.each<[string, AppState, AppState, string | undefined]>([
    ["the first clips on an empty timeline", state({ tl: filled }), state({ tl: empty }), "clip"],
    ["clips already seen", state({ tl: filled, app: { hints_seen: ["clip"] } }), state({ tl: empty }), undefined],
    ["another timeline that has clips", state({ tl: filled }), state({ tl: timeline({ id: "t0", clips: [] }) }), undefined],
    ["before the app state arrived", state({ tl: filled, app: undefined }), state({ tl: empty }), undefined],
    ["clips under a proposal", state({ tl: filled, proposal: ready }), state({ tl: empty, proposal: ready }), undefined],
    ["a proposal that became ready", state({ tl: filled, proposal: ready }), state({ tl: filled }), "proposal"],
    ["a proposal already on screen", state({ tl: filled, proposal: ready }), state({ tl: filled, proposal: ready }), undefined],
    ["a busy proposal", state({ tl: filled, proposal: { ...ready, run: "r1" }, runs: [{ id: "r1", status: "running" }] }), state({ tl: filled }), undefined],
  ])("%s", (_name, now, before, want) => {
    expect(nextHint(now, before)).toBe(want);
  });

  it("reads the Lite and Pro words", () => {
    expect(hintText("clip", true)).toContain("Drag a clip to move it");
    expect(hintText("clip", false)).toContain("{Ctrl+B} cuts at the playhead");
  });
});

describe("watchHints", () => {
  let stop: () => void;
  beforeEach(() => {
    vi.stubGlobal("fetch", fakeBackend().fetch);
    merge({ ...initialState(), app: { mode: "pro", hints_seen: [] }, tl: empty });
    stop = watchHints();
  });
  afterEach(() => {
    stop();
    hideHint();
    vi.unstubAllGlobals();
  });

  it("shows a hint once, marks it seen as it shows, and never again", () => {
    merge({ tl: filled });
    expect(hintNow().on).toBe("clip");
    expect(readNow().app?.hints_seen).toEqual(["clip"]);
    hideHint();
    merge({ tl: empty });
    merge({ tl: filled });
    expect(hintNow().on).toBeUndefined();
  });

  it("a proposal ready while another hint shows gets none, and keeping it hides its own", () => {
    merge({ tl: filled });
    merge({ proposals: [ready] as unknown as AppState["proposals"] });
    expect(hintNow().on).toBe("clip");
    hideHint();
    merge({ proposals: [] });
    merge({ proposals: [{ ...ready, id: "p2" }] as unknown as AppState["proposals"] });
    expect(hintNow().on).toBe("proposal");
    merge({ proposals: [] });
    expect(hintNow().on).toBeUndefined();
  });
});

import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setProject } from "../state/address";
import { initialState, merge, type AppState, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { viewNow } from "../view/view";
import { claimMs, claimNews, useFinishNotices, useProjectWatch } from "./notices";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown>; metadata?: unknown };
let shellCalls: unknown[][];
let desktopShows: boolean;
let focused: boolean;

const settle = () => new Promise((r) => setTimeout(r, 0));
const shown = (command: string) => shellCalls.filter((c) => c[0] === command).map((c) => c[1]);
const toasts = () => currentNotices().map((n) => ({ title: n.title, line: n.description, action: n.action?.label, later: n.data.later }));

beforeEach(() => {
  shellCalls = [];
  desktopShows = true;
  focused = true;
  const invoke = async (command: string, args?: unknown) => {
    shellCalls.push([command, args]);
    if (command === "app_notify") return desktopShows;
    if (command === "window_focus") return true;
    return undefined;
  };
  (window as unknown as { __tulvoShell: Shell }).__tulvoShell = { invoke, metadata: { currentWindow: { label: "w-1" } } };
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  localStorage.clear();
  currentNotices().forEach((n) => dismiss(n.id));
  merge({ ...initialState(), app: undefined, project: undefined });
  setProject("p1");
});
afterEach(() => {
  cleanup();
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const app = (fields: Json = {}) => ({ mode: "pro", ...fields });
const promo = (fields: Json = {}): Json => ({ id: "p2", name: "Promo", state: "working", needs: 0, windows: [], runs: [], ...fields });
const waiting = { id: "r4", thread: "t4", title: "Pick a look", status: "running", waiting: true };
const working = { id: "r3", thread: "t3", title: "Tighten the cut", status: "running", waiting: false };

// The watcher sees a first list, then the changed one.
async function change(before: Json[], after: Json[], settings: Json = {}): Promise<void> {
  merge({ app: app(settings), open: before });
  merge({ open: after });
  await settle();
}

describe("the cross-project watcher", () => {
  it("the first list only sets the badge", async () => {
    renderHook(() => useProjectWatch());
    merge({ app: app(), open: [promo({ state: "needs", needs: 1, runs: [waiting] }), promo({ id: "p3", state: "done" })] });
    await settle();
    expect(shown("app_badge")).toEqual([{ count: 1 }]);
    expect(shown("app_notify")).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it("another project starting to wait raises the badge and, focused, shows an Open toast", async () => {
    renderHook(() => useProjectWatch());
    await change([promo({ runs: [working] })], [promo({ state: "needs", needs: 1, runs: [working, waiting] })]);
    expect(shown("app_badge")).toEqual([{ count: 0 }, { count: 1 }]);
    expect(shown("app_notify")).toEqual([]);
    expect(toasts()).toEqual([{ title: "Promo needs you", line: "Pick a look", action: "Open", later: "Later" }]);
  });

  it("Open goes to the project and its conversation", async () => {
    renderHook(() => useProjectWatch());
    const windows = [{ label: "w-2", n: 2 }];
    await change([promo({ windows })], [promo({ windows, state: "needs", needs: 1, runs: [waiting] })]);
    const open = currentNotices()[0].action!;
    open.run();
    await settle();
    expect(shown("window_focus")).toEqual([{ label: "w-2" }]);
    // Once this window shows the project, Open shows the waiting conversation.
    setProject("p2");
    open.run();
    await settle();
    expect(viewNow().thread).toBe("t4");
  });

  it.each([
    ["the shell shows it", true, [{ title: "Promo needs you", body: "Pick a look" }], []],
    ["the shell answers false", false, [{ title: "Promo needs you", body: "Pick a look" }], ["Promo needs you"]],
  ])("unfocused, a desktop notice; a toast when nothing shows (%s)", async (_, shows, desktop, toasted) => {
    focused = false;
    desktopShows = shows;
    renderHook(() => useProjectWatch());
    await change([promo()], [promo({ state: "needs", needs: 1, runs: [waiting] })]);
    expect(shown("app_notify")).toEqual(desktop);
    expect(toasts().map((t) => t.title)).toEqual(toasted);
  });

  it("with notices off every cross-project notice is a toast", async () => {
    focused = false;
    renderHook(() => useProjectWatch());
    await change([promo()], [promo({ state: "needs", needs: 1, runs: [waiting] })], { notify: false });
    expect(shown("app_notify")).toEqual([]);
    expect(toasts().map((t) => t.title)).toEqual(["Promo needs you"]);
  });

  it("a waiting run without a title, and a project that finished or failed", async () => {
    renderHook(() => useProjectWatch());
    merge({ app: app(), open: [promo({ runs: [working] }), promo({ id: "p3", name: "Teaser", runs: [working] })] });
    merge({
      open: [
        promo({ state: "done", runs: [] }),
        promo({ id: "p3", name: "Teaser", state: "needs", needs: 1, runs: [{ ...waiting, title: "" }] }),
      ],
    });
    merge({ open: [promo({ state: "failed", runs: [] }), promo({ id: "p3", name: "Teaser", state: "needs", needs: 1, runs: [{ ...waiting, title: "" }] })] });
    await settle();
    expect(toasts().reverse()).toEqual([
      { title: "Promo is done", line: "Tighten the cut", action: "Open", later: "Later" },
      { title: "Teaser needs you", line: "The agent asks something", action: "Open", later: "Later" },
      { title: "Promo stopped with a problem", line: "The agent finished", action: "Open", later: "Later" },
    ]);
  });

  it("leaves this window's project, unchanged states and, unfocused, a project another window shows", async () => {
    renderHook(() => useProjectWatch());
    const elsewhere = { windows: [{ label: "w-2", n: 2 }] };
    await change(
      [promo({ id: "p1", runs: [working] }), promo({ state: "done" }), promo({ id: "p3", ...elsewhere })],
      [promo({ id: "p1", state: "needs", needs: 1, runs: [waiting] }), promo({ state: "done" }), promo({ id: "p3", ...elsewhere })],
    );
    focused = false;
    merge({ open: [promo({ id: "p1" }), promo({ state: "done" }), promo({ id: "p3", state: "done", ...elsewhere })] });
    await settle();
    expect(toasts()).toEqual([]);
    expect(shown("app_notify")).toEqual([]);
    focused = true;
    merge({ open: [promo({ id: "p1" }), promo({ state: "done" }), promo({ id: "p3", state: "failed", ...elsewhere })] });
    await settle();
    expect(toasts().map((t) => t.title)).toEqual(["Promo stopped with a problem"]);
  });

  it("two windows sharing local storage announce one change once", async () => {
    renderHook(() => useProjectWatch());
    renderHook(() => useProjectWatch());
    await change([promo()], [promo({ state: "needs", needs: 1, runs: [waiting] })]);
    expect(toasts().map((t) => t.title)).toEqual(["Promo needs you"]);
    expect(shown("app_badge")).toEqual([{ count: 0 }, { count: 0 }, { count: 1 }, { count: 1 }]);
  });

  it("watches until it unmounts", async () => {
    const { unmount } = renderHook(() => useProjectWatch());
    unmount();
    await change([promo()], [promo({ state: "needs", needs: 1, runs: [waiting] })]);
    expect(shellCalls).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});

describe("news claims", () => {
  it("a key is refused for ten seconds, then granted again, and stored as the claim's time", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    expect(claimNews("p2:needs:r4:1")).toBe(true);
    expect(localStorage.getItem("tulvo-editor:news:p2:needs:r4:1")).toBe("1000000");
    expect(claimNews("p2:needs:r4:2")).toBe(true);
    vi.setSystemTime(1_000_000 + claimMs - 1);
    expect(claimNews("p2:needs:r4:1")).toBe(false);
    vi.setSystemTime(1_000_000 + claimMs);
    expect(claimNews("p2:needs:r4:1")).toBe(true);
  });

  it("drops expired claims and leaves other entries alone", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    localStorage.setItem("tulvo-editor:page", "edit");
    claimNews("old");
    vi.setSystemTime(1_000_000 + claimMs + 1);
    claimNews("new");
    expect(Object.keys(localStorage).sort()).toEqual(["tulvo-editor:news:new", "tulvo-editor:page"]);
  });

  it("a claim from the future blocks nothing", () => {
    localStorage.setItem("tulvo-editor:news:p2:done:r3", String(Date.now() + 60_000));
    expect(claimNews("p2:done:r3")).toBe(true);
  });

  it("a local storage that throws grants the claim", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    expect(claimNews("p2:needs:r4:1")).toBe(true);
    expect(claimNews("p2:needs:r4:1")).toBe(true);
  });
});

describe("the finish watcher of this window's project", () => {
  const run = (fields: Json): Json => ({ id: "r1", status: "running", ...fields });
  const job = (fields: Json): Json => ({ id: "j1", status: "running", name: "Cut 1", ...fields });

  // The project shown here with its runs and jobs, then the changed lists.
  async function finish(before: Partial<AppState>, after: Partial<AppState>, settings: Json = {}) {
    merge({ app: app(settings), project: { id: "p1", name: "Launch film" }, runs: [], jobs: [], ...before });
    merge(after);
    await settle();
    return shown("app_notify");
  }

  beforeEach(() => {
    focused = false;
    renderHook(() => useFinishNotices());
  });

  it.each([
    ["Pro, a path with /", { path: "/films/out/cut.mp4", file: "other.mp4" }, "pro", "done", "Rendered cut.mp4"],
    ["Lite, a path with \\", { path: "C:\\films\\out\\cut.mp4" }, "lite", "done", "Exported cut.mp4"],
    ["the file's name without a path", { file: "cut.mov" }, "pro", "done", "Rendered cut.mov"],
    ["a folder path, then the file", { path: "/films/frames/", file: "frames" }, "pro", "done", "Rendered frames"],
    ["the job's name", {}, "lite", "done", "Exported Cut 1"],
    ["a failed render", { path: "/x/cut.mp4" }, "pro", "failed", "The render failed"],
    ["a failed export", { path: "/x/cut.mp4" }, "lite", "failed", "The export failed"],
  ])("a finished job: %s", async (_, fields, mode, status, body) => {
    const calls = await finish({ jobs: [job({ status: "checking", ...fields })] }, { jobs: [job({ status, ...fields })] }, { mode });
    expect(calls).toEqual([{ title: "Launch film", body }]);
  });

  it("runs that end tell how, runs first and then jobs; cancelled and unseen ones say nothing", async () => {
    const calls = await finish(
      {
        runs: [run({ id: "r1" }), run({ id: "r2", proposal: "p7" }), run({ id: "r3", proposal: "p8" }), run({ id: "r4" }), run({ id: "r5", status: "waiting" })],
        jobs: [job({ id: "j1", status: "queued" }), job({ id: "j2", status: "paused" }), job({ id: "j3" })],
        proposals: [{ id: "p7", status: "open" }, { id: "p8", status: "accepted" }],
      },
      {
        runs: [
          run({ id: "r1", status: "failed" }),
          run({ id: "r2", status: "done", proposal: "p7" }),
          run({ id: "r3", status: "done", proposal: "p8" }),
          run({ id: "r4", status: "cancelled" }),
          run({ id: "r5", status: "done" }),
          run({ id: "r6", status: "done" }),
        ],
        jobs: [job({ id: "j1", status: "done", file: "a.mp4" }), job({ id: "j2", status: "done" }), job({ id: "j3", status: "cancelled" })],
      },
    );
    expect(calls.map((c) => (c as { body: string }).body)).toEqual([
      "The agent stopped with a problem",
      "The agent’s proposal is ready",
      "The agent finished",
      "Rendered a.mp4",
    ]);
  });

  it.each([
    ["focused", () => (focused = true), {}],
    ["notices off", () => undefined, { notify: false }],
  ])("says nothing when %s", async (_, setUp, settings) => {
    setUp();
    expect(await finish({ jobs: [job({})] }, { jobs: [job({ status: "done" })] }, settings)).toEqual([]);
  });

  it("switching the window to another project announces nothing of it", async () => {
    merge({ app: app(), project: { id: "p1", name: "Launch film" }, runs: [run({})], jobs: [job({})] });
    setProject("p2");
    merge({ project: { id: "p2", name: "Promo" }, runs: [run({ status: "done" })], jobs: [job({ status: "done" })] });
    setProject(undefined);
    merge({ project: undefined, runs: [], jobs: [] });
    merge({ runs: [run({})] });
    merge({ runs: [run({ status: "done" })] });
    await settle();
    expect(shown("app_notify")).toEqual([]);
  });

  it("a backend that started again under a running render says the render starts over; with none running, nothing", async () => {
    currentNotices().forEach((n) => dismiss(n.id));
    merge({ app: app(), project: { id: "p1", name: "Launch film" }, runs: [], jobs: [job({ status: "done" })] });
    window.dispatchEvent(new Event("tulvo-backend-restarted"));
    expect(currentNotices()).toEqual([]);
    merge({ jobs: [job({})] });
    window.dispatchEvent(new Event("tulvo-backend-restarted"));
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([
      ["tulvolabs started its service again", "The render that was running starts over from its beginning."],
    ]);
  });
});

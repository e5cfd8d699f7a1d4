import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { step, timeline } from "../lib/records.fixture";
import { authorOf, canGoBack } from "./authors";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { HistoryList } from "./history-list";
import { initialState, merge, readNow, type History, type Proposal } from "../state/store";
import { openTimeline } from "../loading/timelines";

let backend: ReturnType<typeof fakeBackend>;
const sent = (method: string, url: string) => backend.calls.filter((c) => c.method === method && c.url === url);
const history = (fields: Partial<History> = {}): History => ({ revision: 3, steps: [], back: [], of: "t1", ...fields });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), history: undefined, historyFault: undefined, tl: timeline({ id: "t1" }), rev: 3 });
});
afterEach(() => {
  cleanup();
  currentNotices().forEach((n) => dismiss(n.id));
  vi.unstubAllGlobals();
});

describe("authors", () => {
  it.each([
    [{ by: "you", agent: "Ada" }, "You"],
    [{ by: "agent", agent: "Ada" }, "Ada"],
    [{ by: "agent" }, "The agent"],
    [{ by: "script" }, "A script"],
    [{ by: "api" }, "Another app"],
    [{ by: "import" }, "From a file"],
    [{ by: "cron" }, "cron"],
    [{ by: "toString" }, "toString"],
  ])("%j is shown as %s", (who, want) => {
    expect(authorOf(who)).toBe(want);
  });

  it("a step can be gone back to only when kept and not current", () => {
    const h = history({ revision: 3, back: [1, 3] });
    expect([canGoBack(h, 1), canGoBack(h, 2), canGoBack(h, 3), canGoBack(undefined, 1)]).toEqual([true, false, false, false]);
  });
});

const rows = () => within(screen.getByRole("list")).getAllByRole("listitem");

describe("HistoryList", () => {
  it("lists the steps newest first; kept ones are buttons, the current one never is", () => {
    merge({
      history: history({
        revision: 3,
        back: [1, 3],
        steps: [
          step({ rev: 1, label: "Cut", by: "you", time: "2026-12-28T09:05:00Z" }),
          step({ rev: 2, label: "Tidy", by: "agent", agent: "Ada", yours: 1, time: "2026-12-28T09:06:00Z" }),
          step({ rev: 3, label: "Sort", by: "agent", yours: 3, time: "not a time" }),
        ],
      }),
    });
    render(<HistoryList />);
    expect(rows().map((r) => r.textContent)).toEqual([
      "SortThe agent · with your 3 edits",
      expect.stringMatching(/^TidyAda · with your edit · \S+/),
      expect.stringMatching(/^CutYou · \S+/),
    ]);
    expect(rows()[0].getAttribute("aria-current")).toBe("step");
    expect(within(rows()[0]).queryByRole("button")).toBeNull();
    expect(within(rows()[1]).queryByRole("button")).toBeNull();
    expect(within(rows()[2]).getByRole("button").getAttribute("data-tip")).toBe("Go back to here");
  });

  it("labels are text, never markup", () => {
    merge({ history: history({ steps: [step({ rev: 1, label: "<b>bold</b>", by: "you" })] }) });
    render(<HistoryList />);
    expect(rows()[0].querySelector("b")).toBeNull();
    expect(rows()[0].textContent).toContain("<b>bold</b>");
  });

  it.each([
    ["no history and no proposal", undefined, undefined, [true, true]],
    ["labels in the history", history({ undo: "Cut", redo: "Trim" }), undefined, [false, false]],
    ["a proposal with the artist's batch", undefined, { id: "p", batches: [{ by: "agent" }, { by: "you" }] }, [false, true]],
    ["a proposal with undone batches", undefined, { id: "p", undone: [{}] }, [true, false]],
  ])("Undo and Redo with %s", (_, h, proposal, [undoOff, redoOff]) => {
    merge({ history: h, proposals: proposal ? [{ ...proposal, timeline: "t1", status: "open", after: timeline({ id: "t1" }) } as Proposal] : [] });
    render(<HistoryList />);
    expect(screen.getByRole("button", { name: /^Undo/ }).hasAttribute("disabled")).toBe(undoOff);
    expect(screen.getByRole("button", { name: /^Redo/ }).hasAttribute("disabled")).toBe(redoOff);
  });

  it("tips name what Undo and Redo would do", () => {
    merge({ history: history({ undo: "Cut", redo: "Trim" }) });
    render(<HistoryList />);
    expect(screen.getByRole("button", { name: /^Undo/ }).getAttribute("data-tip")).toBe("Undo Cut");
    expect(screen.getByRole("button", { name: /^Redo/ }).getAttribute("data-tip")).toBe("Redo Trim");
  });

  it("with no steps says where edits will show", () => {
    merge({ history: history() });
    render(<HistoryList />);
    expect(screen.getByText("Edits you make show here, newest first.")).toBeTruthy();
  });
});

describe("going back", () => {
  const kept = () => history({ revision: 2, back: [1], steps: [step({ rev: 1, label: "Cut", by: "you" }), step({ rev: 2, label: "Trim", by: "you" })] });
  const clickCut = () => fireEvent.click(within(rows()[1]).getByRole("button"));

  it("lands with a toast whose undo takes it back", async () => {
    merge({ history: kept() });
    const moved = timeline({ id: "t1", name: "back" });
    serve(backend, {
      "POST api/timelines/t1/back": () => ({ status: "ok", timeline: moved, new_revision: 4 }),
      "GET api/timelines/t1/history": () => kept(),
      "POST api/timelines/t1/undo": () => ({ status: "ok", timeline: timeline({ id: "t1" }), new_revision: 5 }),
    });
    render(<HistoryList />);
    clickCut();
    await settle();
    await settle();
    expect(sent("POST", "api/timelines/t1/back")[0].body).toEqual({ rev: 1, by: "you" });
    expect(readNow()).toMatchObject({ tl: moved, rev: 4 });
    expect(sent("GET", "api/timelines/t1/history?since=2")).toHaveLength(1);
    const toast = currentNotices().find((n) => n.title === "Back to “Cut”")!;
    toast.action!.run();
    await settle();
    await settle();
    expect(sent("POST", "api/timelines/t1/undo")).toHaveLength(1);
    expect(readNow().rev).toBe(5);
  });

  it.each([
    ["a refusal", () => ({ status: "error", error: "not kept" })],
    ["a failed request", () => new Reply(500, { error: "boom" })],
  ])("%s says it could not go back and leaves the timeline", async (_, answer: (c: Call) => unknown) => {
    const before = readNow().tl;
    merge({ history: kept() });
    serve(backend, { "POST api/timelines/t1/back": answer });
    render(<HistoryList />);
    clickCut();
    await settle();
    await settle();
    expect(currentNotices()[0]).toMatchObject({ title: "Couldn’t go back to that point", data: { bad: true } });
    expect(readNow().tl).toBe(before);
  });
});

describe("a history that could not be read", () => {
  it("shows a fault line until Try again reads it", async () => {
    let fail = true;
    serve(backend, {
      "GET api/timelines/t1/history": () => (fail ? new Reply(500, { error: "disk gone" }) : history({ steps: [step({ rev: 3, label: "Cut", by: "you" })] })),
      "GET api/timelines/t1": () => ({ timeline: timeline({ id: "t1" }), revision: 3 }),
    });
    render(<HistoryList />);
    await openTimeline("t1");
    await settle();
    await settle();
    expect(screen.getByRole("alert").textContent).toMatch(/history could not be read/i);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(rows().map((r) => r.textContent)).toEqual([expect.stringMatching(/^CutYou/)]);
  });
});

import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveChatPrefs } from "../state/chat-prefs";
import { fakeBackend } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { clip, timeline } from "../lib/records.fixture";
import { setThread, viewNow } from "../view/view";
import { ChatPanel } from "./chat-panel";

const harnesses = [
  { id: "mine", name: "Mine", status: "ready", models: [] },
  { id: "other", name: "Other", status: "ready", models: [] },
];

beforeEach(() => {
  vi.stubGlobal("fetch", fakeBackend().fetch);
  merge({ ...initialState(), tl: timeline({ id: "t1", clips: [] }), project: { id: "p1" }, harnesses, defaultHarness: "mine", sources: {} });
  saveChatPrefs({ harness: "" });
  setThread(undefined);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const suggestions = () => screen.queryByRole("region", { name: "Try asking" })?.querySelectorAll("button").length ?? 0;

describe("chat panel", () => {
  it("welcomes with suggestions only while the timeline is empty", () => {
    render(<ChatPanel />);
    expect(suggestions()).toBe(3);
    fireEvent.click(screen.getByRole("button", { name: "What can you do?" }));
    cleanup();
    merge({ tl: timeline({ id: "t1", clips: [clip({ id: "c1" })] }) });
    render(<ChatPanel />);
    expect(screen.getByText(/edits this timeline with you/)).toBeTruthy();
    expect(suggestions()).toBe(0);
  });

  it("a thread whose agent was removed shows the chosen agent", () => {
    merge({
      runs: [{ id: "r1", thread: "r1", timeline: "t1", agent: "gone", prompt: "Old", status: "done", started: "2026-01-01T00:00:00Z", ended: "2026-01-01T00:00:05Z", steps: [] }],
    });
    setThread("r1");
    render(<ChatPanel />);
    expect(screen.getByText("Mine")).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Message to the agent" }).getAttribute("placeholder")).toBe("Reply to Mine");
  });

  it("picking another agent than the thread's saves it and leaves the thread", async () => {
    merge({ runs: [{ id: "r1", thread: "r1", timeline: "t1", agent: "mine", prompt: "Old", status: "done", steps: [] }] });
    setThread("r1");
    render(<ChatPanel />);
    fireEvent.click(screen.getByText("Mine").closest("button")!);
    fireEvent.click(await screen.findByRole("menuitem", { name: /Other/ }));
    expect(viewNow().thread).toBeUndefined();
    expect(JSON.parse(localStorage.getItem("tulvo-editor:chat-prefs")!).harness).toBe("other");
  });

  it("lists the 14 newest conversations of the timeline", async () => {
    const runs = Array.from({ length: 20 }, (_, i) => ({
      id: `r${i}`,
      thread: `r${i}`,
      timeline: "t1",
      prompt: `Ask number ${i}`,
      status: "done",
      started: `2026-01-01T00:00:${String(i).padStart(2, "0")}Z`,
    }));
    merge({ runs: [...runs, { id: "x", thread: "x", timeline: "t9", prompt: "Elsewhere", status: "done", started: "2026-02-01T00:00:00Z" }] });
    render(<ChatPanel />);
    fireEvent.click(screen.getByRole("button", { name: "Conversations" }));
    const rows = await screen.findAllByRole("menuitem");
    expect(rows).toHaveLength(14);
    expect(rows[0].textContent).toMatch(/^Ask number 19 {2}· {2}/);
    expect(screen.getByRole("region", { name: "Recent" }).querySelectorAll("button")).toHaveLength(4);
  });

  it("names the model by its note or its name, offers the models without digits, and rings the room used", async () => {
    merge({
      harnesses: [{ id: "mine", name: "Mine", status: "ready", models: [{ id: "default", name: "Default", note: "Opus · the best" }, { id: "sonnet-4", name: "Sonnet 4 (new)" }] }],
      runs: [
        { id: "r1", thread: "r1", timeline: "t1", prompt: "A", status: "done", usage: { pct: 20 }, steps: [] },
        { id: "r2", thread: "r1", timeline: "t1", prompt: "B", status: "done", usage: { pct: 85.4 }, steps: [] },
      ],
    });
    setThread("r1");
    render(<ChatPanel />);
    const picker = screen.getByText("Opus").closest("button")!;
    expect(picker.hasAttribute("data-film-hide")).toBe(true);
    fireEvent.click(picker);
    expect((await screen.findAllByRole("menuitem")).map((m) => m.textContent)).toEqual(["DefaultOpus · the best"]);
    const ring = screen.getByText("85%").parentElement!;
    expect([ring.hasAttribute("data-full"), ring.getAttribute("title")]).toEqual([true, "85% of this conversation’s room is used"]);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import type { Harness } from "../loading/runs";
import { initialState, merge } from "../state/store";
import { timeline } from "../lib/records.fixture";
import { Composer, placeholderOf } from "./composer";

const agent: Harness = { id: "mine", name: "Mine", status: "ready", models: [] };
let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), tl: timeline({ id: "t1", name: "Cut" }), project: { id: "p1", autonomy: "edit" }, harnesses: [agent] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const box = () => screen.getByRole("textbox", { name: "Message to the agent" });
const posts = () => backend.calls.filter((c) => c.method === "POST");

describe("composer", () => {
  it("Enter sends the trimmed text; Shift+Enter and Enter while composing do not", async () => {
    serve(backend, { "POST api/agent/runs": () => ({ id: "r1", thread: "r1", status: "running" }) });
    render(<Composer agent={agent} />);
    fireEvent.change(box(), { target: { value: "  Tighten it  " } });
    fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    fireEvent.keyDown(box(), { key: "Enter", isComposing: true });
    expect(posts()).toHaveLength(0);
    fireEvent.keyDown(box(), { key: "Enter" });
    await act(settle);
    expect(posts()[0].body).toMatchObject({ prompt: "Tighten it", timeline: "t1", thread: "" });
    expect((box() as HTMLTextAreaElement).value).toBe("");
  });

  it("a failed start puts the text back", async () => {
    serve(backend, { "POST api/agent/runs": () => new Reply(500, { error: "busy" }) });
    render(<Composer agent={agent} />);
    fireEvent.change(box(), { target: { value: "Go" } });
    fireEvent.keyDown(box(), { key: "Enter" });
    await act(settle);
    await act(settle);
    expect((box() as HTMLTextAreaElement).value).toBe("Go");
  });

  it("while the thread's last run runs, Enter sends nothing and Stop cancels that run", async () => {
    serve(backend, { "POST api/agent/runs/r7/cancel": () => ({ ok: true }) });
    render(<Composer agent={agent} thread="r1" lastRun={{ id: "r7", status: "running" }} />);
    fireEvent.change(box(), { target: { value: "More" } });
    fireEvent.keyDown(box(), { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await act(settle);
    expect(posts().map((c) => c.url)).toEqual(["api/agent/runs/r7/cancel"]);
  });

  it("picks a source from the @ list with the keyboard", () => {
    merge({ sources: { s1: { id: "s1", name: "Interview" }, s2: { id: "s2", name: "Intro" } } as never });
    render(<Composer agent={agent} />);
    const input = box() as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: "Use @int", selectionStart: 8 } });
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Interview", "Intro"]);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    input.setSelectionRange(8, 8);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input.value).toBe("Use @Intro ");
    expect(posts()).toHaveLength(0);
  });

  it.each([
    [undefined, false, "No agent is set up on this computer"],
    [{ id: "a", name: "A".repeat(30), status: "ready" }, false, `Ask ${"A".repeat(23)}…. Type @ for a source`],
    [{ id: "a", name: "Mine", status: "ready" }, true, "Reply to Mine"],
    [{ id: "a", name: "Mine", status: "missing" }, false, "Mine is not ready yet"],
    [{ id: "tulvox", name: "Tulvo Edit", status: "signin" }, false, "Sign in to ask Tulvo Edit", "about 4 credits for a small change"],
    [{ id: "tulvox", name: "Tulvo Edit", status: "ready" }, true, "Reply to Tulvo Edit · about 6 credits a turn here", "about 6 credits a turn here"],
    [{ id: "tulvox", name: "Tulvo Edit", status: "ready" }, false, "Ask Tulvo Edit · about 6 credits a turn", "about 6 credits a turn"],
  ])("placeholder %#", (harness, inThread, want, cost?: string) => {
    expect(placeholderOf(harness as Harness | undefined, inThread, cost)).toBe(want);
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveChatPrefs } from "../state/chat-prefs";
import { dispatch } from "../loading/events";
import { fakeBackend, Reply, serve, type Call } from "../fakes/fake-backend";
import { initialState, merge, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { ClaudeState } from "./agent-labels";
import { askClaudeCard, ClaudeSetupCard, claudeCardText } from "./claude-card";
import { claudeCacheKey, claudeFreshMs } from "./claude-cache";
import { setOnboardingShown } from "./onboarding-shown";

let backend: ReturnType<typeof fakeBackend>;
const line = (c: Call) => `${c.method} ${c.url}`;
const card = () => screen.queryByRole("region", { name: "Set up the agent" });

function cache(claude: ClaudeState, age: number): void {
  localStorage.setItem(claudeCacheKey, JSON.stringify({ at: Date.now() - age, claude }));
}

function show(harnesses: Json[] = [], app: Json = { onboarded: true }): void {
  merge({ ...initialState(), app, harnesses, defaultHarness: "claude" });
  render(<ClaudeSetupCard />);
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
  saveChatPrefs({ harness: "" });
  setOnboardingShown(false);
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("the Claude set-up card's words", () => {
  it.each<[string, ClaudeState, string, string[]]>([
    ["installing", { installing: true, installed: false }, "Installing Claude Code…", []],
    ["signing in with a page", { installed: true, signing_in: true, login_url: "https://x" }, "Finish signing in in your browser", ["Open the page again"]],
    ["signing in without a page", { installed: true, signing_in: true }, "Finish signing in in your browser", []],
    ["installed", { installed: true }, "Sign in to use the agent", ["Sign in", "Later"]],
    ["missing", {}, "Set up the agent", ["Install Claude Code", "Later"]],
  ])("%s", (_, state, heading, buttons) => {
    const shown = claudeCardText(state);
    expect([shown.heading, shown.buttons.map((b) => b.label)]).toEqual([heading, buttons]);
  });
});

describe("the Claude set-up card", () => {
  it("reads Claude Code's state, keeps it for the other windows and installs with one press", async () => {
    show();
    const [read] = await backend.requests(1);
    expect(line(read)).toBe("GET api/claude");
    await act(async () => read.answer(200, { installed: false, signed_in: false }));
    expect(within(card()!).getByRole("heading").textContent).toBe("Set up the agent");
    expect(JSON.parse(localStorage.getItem(claudeCacheKey)!).claude).toEqual({ installed: false, signed_in: false });

    fireEvent.click(screen.getByRole("button", { name: "Install Claude Code" }));
    const [, install] = await backend.requests(2);
    expect([line(install), install.body]).toEqual(["POST api/claude/install", undefined]);
    await act(async () => install.answer(200, { installing: true }));
    // Read again past the cache, whatever the answer was.
    const [, , again] = await backend.requests(3);
    expect(line(again)).toBe("GET api/claude");
    await act(async () => again.answer(200, { installing: true }));
    expect(within(card()!).getByRole("heading").textContent).toBe("Installing Claude Code…");
  });

  it("a fresh cached state is used without asking, also when another window has just written it", async () => {
    cache({ installed: true, signed_in: false }, claudeFreshMs - 2000);
    show();
    await waitFor(() => expect(card()).not.toBeNull());
    expect(within(card()!).getByRole("heading").textContent).toBe("Sign in to use the agent");

    cache({ installed: true, signing_in: true }, 0);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: claudeCacheKey }));
    });
    await waitFor(() => expect(within(card()!).getByRole("heading").textContent).toBe("Finish signing in in your browser"));
    expect(backend.calls).toHaveLength(0);
  });

  it("a stale cache is read again, and the event stream's re-runner reads past a fresh one", async () => {
    cache({ installed: false }, claudeFreshMs + 1);
    show();
    const [read] = await backend.requests(1);
    await act(async () => read.answer(200, { installed: true, signed_in: false, error: "dial tcp: i/o timeout" }));
    expect(within(card()!).getByRole("alert").textContent).toBe("Couldn’t reach tulvolabs. Check your internet connection.");

    act(() => dispatch({ type: "setup" }));
    const [, forced] = await backend.requests(2);
    await act(async () => forced.answer(200, { installed: true, signed_in: true }));
    expect(card()).toBeNull();
  });

  it.each<[string, () => void]>([
    ["With Codex ready", () => show([{ id: "codex", status: "ready" }])],
    ["With Gemini CLI ready", () => show([{ id: "gemini", status: "ready" }])],
    ["While the onboarding shows", () => { setOnboardingShown(true); show(); }],
    ["Before onboarding ends", () => show([], { onboarded: false })],
    ["With another agent chosen", () => { saveChatPrefs({ harness: "codex" }); show(); }],
  ])("%s the card never shows, and nothing is read", async (_, start) => {
    cache({}, 0);
    start();
    await new Promise((r) => setTimeout(r, 20));
    expect(card()).toBeNull();
    expect(backend.calls).toHaveLength(0);
  });

  it("a failed press says so and reads again", async () => {
    serve(backend, {
      "GET api/claude": () => ({ installed: true }),
      "POST api/claude/login": () => new Reply(409, { error: "Claude Code is not installed" }),
    });
    show();
    fireEvent.click(await screen.findByRole("button", { name: "Sign in" }));
    await waitFor(() => expect(backend.calls.map(line)).toEqual(["GET api/claude", "POST api/claude/login", "GET api/claude"]));
    expect([currentNotices()[0]?.title, currentNotices()[0]?.description]).toEqual(["That did not work", "Claude Code is not installed."]);
  });

  // Late: putting it off holds for the page's life.
  it("Later puts the card off, also after the page is loaded again", async () => {
    cache({}, 0);
    show();
    await waitFor(() => expect(card()).not.toBeNull());
    fireEvent.click(within(card()!).getByRole("button", { name: "Later" }));
    expect(card()).toBeNull();
    cleanup();
    // A reload: the page's modules start afresh, local storage stays.
    vi.resetModules();
    const again = await import("./claude-card");
    const store = await import("../state/store");
    store.merge({ ...store.initialState(), app: { onboarded: true }, harnesses: [], defaultHarness: "claude" });
    render(<again.ClaudeSetupCard />);
    await new Promise((r) => setTimeout(r, 20));
    expect(card()).toBeNull();
  });

  // After it, with this page's card put off.
  it("an offer the agent can't take up brings it back after Later, read afresh, until Later again", async () => {
    serve(backend, { "GET api/claude": () => ({ installed: false }) });
    cache({ installed: true, signed_in: true }, 0);
    localStorage.setItem("tulvo-editor:agent-card-later", "1");
    saveChatPrefs({ harness: "codex" });
    show([{ id: "codex", status: "ready" }]);
    await new Promise((r) => setTimeout(r, 20));
    expect(card()).toBeNull();
    act(askClaudeCard);
    await waitFor(() => expect(within(card()!).getByRole("heading").textContent).toBe("Set up the agent"));
    expect(backend.calls.map(line)).toEqual(["GET api/claude"]);
    fireEvent.click(within(card()!).getByRole("button", { name: "Later" }));
    expect(card()).toBeNull();
  });
});

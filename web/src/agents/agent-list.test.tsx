import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chatPrefs, saveChatPrefs } from "../state/chat-prefs";
import { dispatch } from "../loading/events";
import { fakeBackend, type Call } from "../fakes/fake-backend";
import { initialState, merge, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { AgentList } from "./agent-list";
import { setupPollMs } from "./setup-poll";

let backend: ReturnType<typeof fakeBackend>;
const line = (c: Call) => `${c.method} ${c.url}${c.body === undefined ? "" : " " + JSON.stringify(c.body)}`;
const rows = () => screen.getAllByRole("listitem");
const row = (name: string) => rows().find((r) => r.textContent!.includes(name))!;

const setups: Json[] = [
  { id: "claude", name: "Claude Code", installed: true, signed_in: true, version: "2.1.0" },
  { id: "codex", name: "Codex", installed: false, signed_in: false },
  { id: "gemini", name: "Gemini CLI", installed: true, signed_in: false, own: true, version: "0.4" },
];

async function answer(n: number, want: string, body: unknown = {}, status = 200): Promise<void> {
  const call = (await backend.requests(n))[n - 1];
  expect(line(call)).toBe(want);
  await act(async () => call.answer(status, body));
}

const outside: Json[] = [{ id: "claude", status: "ready" }, { id: "codex", status: "missing" }, { id: "gemini", status: "signin" }];

function show(harnesses: Json[] = outside, defaultHarness = "claude"): void {
  merge({ ...initialState(), harnesses, defaultHarness });
  render(<AgentList />);
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  saveChatPrefs({ harness: "" });
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("the Agents list", () => {
  // First: the records are not known before the first read.
  it("shows once the set-up records are known: the house agent when listed, then each outside agent", async () => {
    show([{ id: "tulvox", name: "Tulvo Edit", status: "ready" }, ...outside]);
    expect(screen.queryByRole("list", { name: "Agents" })).toBeNull();
    await answer(1, "GET api/agents/setup", setups);
    // The letter marks stand in for the makers' logos.
    expect(rows().map((r) => r.textContent)).toEqual([
      "Tulvo EditWith your tulvolabs accountSigned inUse",
      "CClaude CodeDefaultYour Claude account · 2.1.0Signed in",
      "CCodexYour ChatGPT accountInstall",
      "GGemini CLIA paid Gemini API key or Google Cloud plan, not a personal Google account · 0.4InstalledSign inUseRemove",
    ]);
    expect(within(row("Gemini")).getByRole("button", { name: "Use" }).dataset.tip).toBe("The agent the chat starts with");
  });

  it("without the house agent listed there is no row for it", async () => {
    show([{ id: "claude", status: "ready" }]);
    await answer(1, "GET api/agents/setup", [{ id: "codex", installing: true, error: "dial tcp: connection refused" }]);
    expect(rows().map((r) => r.textContent)).toEqual(["CCodexCouldn’t reach tulvolabs. Check your internet connection.Installing"]);
  });

  it("each button sends its action and reads the records again; Use makes it the chat's agent", async () => {
    show();
    await answer(1, "GET api/agents/setup", setups);
    fireEvent.click(within(row("Codex")).getByRole("button", { name: "Install" }));
    await answer(2, "POST api/agents/codex/install {}", { id: "codex", installing: true });
    await answer(3, "GET api/agents/setup", [setups[0], { ...setups[1], installing: true, size: 10, done: 1 }, setups[2]]);
    expect(within(row("Codex")).queryByRole("button")).toBeNull();

    fireEvent.click(within(row("Gemini")).getByRole("button", { name: "Sign in" }));
    await answer(4, "POST api/agents/gemini/login {}", {}, 409);
    await answer(5, "GET api/agents/setup", setups);
    expect(currentNotices()[0]?.title).toBe("That did not work");

    fireEvent.click(within(row("Gemini")).getByRole("button", { name: "Use" }));
    expect(chatPrefs().harness).toBe("gemini");
    expect(row("Gemini").textContent).toContain("Default");
    await answer(6, "POST api/agents/gemini/default {}", { default: "gemini" });
    await answer(7, "GET api/agents/setup", setups);
    await answer(8, "GET api/agents", { harnesses: [], default: "gemini" });

    fireEvent.click(within(row("Gemini")).getByRole("button", { name: "Remove" }));
    await answer(9, 'POST api/runtime/remove {"name":"gemini"}', { error: "it is in use" }, 409);
    await waitFor(() => expect(currentNotices()[0]?.description).toBe("It is in use."));
  });

  it("the house agent as the default sets itself up, and offers Try again when that failed", async () => {
    show([{ id: "tulvox", name: "Tulvo Edit", status: "missing" }], "tulvox");
    // The list and the house agent's watch read side by side.
    const first = await backend.requests(2);
    const list = first.find((c) => c.url === "api/agents/setup")!;
    const house = first.find((c) => c.url === "api/agents/claude/setup")!;
    await act(async () => list.answer(200, setups));
    await act(async () => house.answer(200, {}));
    expect(row("Tulvo Edit").textContent).toBe("Tulvo EditDefaultGetting ready…");
    await answer(3, "POST api/agents/claude/install {}");
    await answer(4, "GET api/agents/claude/setup", { error: "Claude Code did not install." });
    expect(row("Tulvo Edit").textContent).toBe("Tulvo EditDefaultSetup didn’t finish. Check the internet connection and try again.Try again");
  });

  it("reads every ten seconds and on set-up events, one read at a time with one more after it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    show();
    await answer(1, "GET api/agents/setup", setups);
    act(() => vi.advanceTimersByTime(setupPollMs));
    await backend.requests(2);
    act(() => {
      dispatch({ type: "setup" });
      dispatch({ type: "runtime" });
      dispatch({ type: "back" });
      vi.advanceTimersByTime(setupPollMs);
    });
    await act(async () => backend.calls[1].answer(200, setups));
    await answer(3, "GET api/agents/setup", setups.slice(0, 1));
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.calls).toHaveLength(3);
    expect(rows()).toHaveLength(1);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import type { Harness } from "../loading/runs";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { openSheet, openSheetNow } from "../sheets/sheet-store";
import { AgentNotReady, notReadyText } from "./not-ready-notices";
import { accountNow, resetAccount } from "../account/account-store";

let backend: ReturnType<typeof fakeBackend>;
const buttons = () => screen.queryAllByRole("button").map((b) => b.textContent);

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge(initialState());
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  openSheet(undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("the not-ready notice's words", () => {
  const note = "Not signed in · run codex login in a terminal ·  then check again";
  it.each<[string, Harness, string]>([
    ["signed out, with the note's how-to", { id: "codex", name: "Codex", status: "signin", note }, "Codex is not signed in. run codex login in a terminal ·  then check again"],
    ["one part short", { id: "gemini", name: "Gemini CLI", status: "adapter", note: "Needs its adapter · Install it from Settings" }, "Gemini CLI needs one more part to work with the editor. Install it from Settings"],
    ["missing: the how-to is left out", { id: "codex", name: "Codex", status: "missing", note: "Not installed · npm i -g codex" }, "Codex is not on this computer."],
    ["a note without a dot", { id: "mine", status: "signin", note: "Not signed in" }, "mine is not signed in."],
  ])("%s", (_, agent, text) => expect(notReadyText(agent)).toBe(text));
});

describe("the not-ready notices", () => {
  it("a ready agent or none shows nothing", () => {
    const { container } = render(<><AgentNotReady /><AgentNotReady agent={{ id: "codex", status: "ready" }} /></>);
    expect(container.textContent).toBe("");
  });

  it("an outside agent offers Settings and a check that waits for its read", async () => {
    render(<AgentNotReady agent={{ id: "codex", name: "Codex", status: "missing" }} />);
    expect(buttons()).toEqual(["Open Settings", "Check again"]);
    fireEvent.click(screen.getByRole("button", { name: "Open Settings" }));
    expect(openSheetNow()).toBe("agents");

    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    expect(screen.getByRole("button", { name: "Check again" })).toHaveProperty("disabled", true);
    const [read] = await backend.requests(1);
    expect(read.url).toBe("api/agents");
    await act(async () => read.answer(200, { harnesses: [{ id: "codex", status: "ready" }], default: "codex" }));
    expect(readNow().harnesses).toEqual([{ id: "codex", status: "ready" }]);
    expect(screen.getByRole("button", { name: "Check again" })).toHaveProperty("disabled", false);
  });

  it("a custom agent that is not ready offers Check again but no Open Settings", async () => {
    render(<AgentNotReady agent={{ id: "mine", name: "Mine", status: "missing", custom: true, note: "Its command is not found" }} />);
    expect(screen.getByRole("status").textContent).toBe("Mine is not on this computer.Check again");
    expect(buttons()).toEqual(["Check again"]);
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    const [read] = await backend.requests(1);
    await act(async () => read.answer(500, { error: "agents.json is unreadable" }));
    expect(currentNotices()[0]?.title).toBe("The agent list could not be read");
  });

  it("the house agent waiting for sign-in asks to sign in", () => {
    render(<AgentNotReady agent={{ id: "tulvox", name: "Tulvo Edit", status: "signin" }} />);
    expect(screen.getByRole("status").textContent).toBe("Sign in to tulvolabs to use Tulvo Edit.Free to start, with 100 credits a month.Sign in");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(accountNow().asking).toBe(true);
    expect(backend.calls).toHaveLength(0);
    resetAccount();
  });

  it.each<[string, object, string, string[]]>([
    ["installing", { installing: true }, "Tulvo Edit is getting ready. It takes a minute or two.", []],
    ["failed", { error: "Claude Code did not install." }, "Tulvo Edit couldn’t finish getting ready. Check the internet connection and try again.Try again", ["Try again"]],
    ["ready", { installed: true }, "", []],
  ])("the house agent otherwise says how its set-up goes: %s", async (_, record, text, shown) => {
    const { container } = render(<AgentNotReady agent={{ id: "tulvox", name: "Tulvo Edit", status: "missing" }} />);
    const [read] = await backend.requests(1);
    expect(read.url).toBe("api/agents/claude/setup");
    await act(async () => read.answer(200, record));
    expect(container.textContent).toBe(text);
    expect(buttons()).toEqual(shown);
  });
});

import { describe, expect, it } from "vitest";
import { agentCardState, builtinState, builtinStateText, type AgentSetup, type BuiltinState } from "./agent-labels";

describe("the agent card state", () => {
  it.each<[string, AgentSetup | undefined, string, string, string?, string?]>([
    ["no record yet", undefined, "wait", "Looking…"],
    ["installing with a size", { id: "codex", installing: true, size: 100, done: 5 }, "progress", "Installing"],
    ["installing without a size", { id: "claude", installing: true }, "busy", "Installing…"],
    ["signed in, with a version", { id: "codex", installed: true, signed_in: true, version: "0.9.1" }, "done", "Ready · 0.9.1"],
    ["signed in, no version", { id: "codex", installed: true, signed_in: true }, "done", "Ready"],
    ["signing in with a page", { id: "gemini", installed: true, signing_in: true, login_url: "https://x" }, "busy", "In your browser", "open-login", "Open again"],
    ["signing in without a page", { id: "gemini", installed: true, signing_in: true }, "busy", "In your browser"],
    ["installed, the sign-in failed", { id: "claude", installed: true, error: "The sign-in didn't finish. Try again." }, "failed", "The sign-in didn't finish. Try again.", "login", "Try again"],
    ["installed", { id: "claude", installed: true, version: "2.0" }, "done", "Installed · 2.0", "login", "Sign in"],
    ["not installed, unreachable", { id: "codex", error: "dial tcp 1.2.3.4:443: connection refused" }, "failed", "Couldn’t reach tulvolabs. Check your internet connection.", "install", "Try again"],
    ["not installed", { id: "codex" }, "wait", "Not installed", "install", "Install"],
  ])("%s", (_, record, mark, text, action, label) => {
    const state = agentCardState(record);
    expect([state.mark, state.text, state.action?.action, state.action?.label]).toEqual([mark, text, action, label]);
  });
});

describe("the built-in agent's state", () => {
  it.each<[string, object | undefined, boolean, BuiltinState]>([
    ["no answer", undefined, true, "looking"],
    ["installed, even with an old error", { installed: true, error: "x" }, false, "ready"],
    ["installing", { installing: true }, false, "installing"],
    ["failed", { error: "Claude Code did not install." }, true, "failed"],
    ["nothing yet, watched with auto", {}, true, "installing"],
    ["nothing yet, only looked at", {}, false, "idle"],
  ])("%s", (_, record, auto, state) => expect(builtinState(record, auto)).toBe(state));

  it.each<[BuiltinState, boolean, string, string]>([
    ["ready", false, "done", "Ready"],
    ["failed", false, "failed", "Setup didn’t finish. Check the internet connection and try again."],
    ["idle", false, "wait", "Sets itself up when you use it"],
    ["looking", false, "wait", "Looking…"],
    ["installing", false, "busy", "Getting ready…"],
    ["installing", true, "busy", "Still getting ready. A slow connection can take a few minutes."],
  ])("%s, slow %s", (state, slow, mark, text) => expect(builtinStateText(state, slow)).toEqual({ mark, text }));
});

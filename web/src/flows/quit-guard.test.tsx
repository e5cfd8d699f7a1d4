import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, merge } from "../state/store";
import { QuitGuard } from "./quit-guard";

type Hooks = { __tulvoQuit?: (ask?: { tray?: boolean }) => void; __tulvoQuitAsked?: boolean; __tulvoShell?: unknown };
const hooks = window as unknown as Hooks;

// The shell's own prompt script, run as the shell runs it.
const shellAsks = (tray = true) =>
  act(() => new Function(`if (window.__tulvoQuit && !window.__tulvoQuitAsked) { window.__tulvoQuitAsked = true; window.__tulvoQuit({ tray: ${tray} }); }`)());

const promo = { id: "p1", name: "Promo", renders: 2, render: 0.5, runs: [] };
const trip = { id: "p2", name: "Trip", turns: 1, needs: 1, runs: [{ id: "r1", title: "Cut the intro", waiting: true }] };

let answers: unknown[];

beforeEach(() => {
  answers = [];
  hooks.__tulvoShell = { invoke: async (command: string, args: unknown) => void answers.push([command, args]) };
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  merge({ ...initialState(), open: [promo, trip] as never });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete hooks.__tulvoShell;
  delete hooks.__tulvoQuitAsked;
});

describe("the quit question", () => {
  it("opens only when the shell asks, listing every project's work", () => {
    render(<QuitGuard />);
    expect(screen.queryByRole("dialog")).toBeNull();
    shellAsks();
    const sheet = screen.getByRole("dialog", { name: "3 things are still working" });
    const rows = within(sheet).getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual(["2 rendersPromo", "Cut the introTrip"]);
    within(rows[1]).getByRole("img", { name: "Needs you" });
    within(sheet).getByText("The windows close, and the tray shows how they’re doing.");
  });

  it("counts one thing in the singular, and names the menu bar on a Mac", () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    merge({ open: [{ ...promo, renders: 1 }] as never });
    render(<QuitGuard />);
    shellAsks();
    screen.getByRole("dialog", { name: "1 thing is still working" });
    screen.getByText("The windows close, and the menu bar shows how they’re doing.");
  });

  it("promises no tray where the desktop has none", () => {
    render(<QuitGuard />);
    shellAsks(false);
    screen.getByText("The windows stay open, minimized, until the work is done.");
    expect(screen.queryByText(/the tray shows/)).toBeNull();
  });

  it("goes on with the quit once the work it listed has ended, not before any was seen", () => {
    merge({ open: [] as never });
    render(<QuitGuard />);
    shellAsks();
    screen.getByRole("dialog");
    expect(answers).toEqual([]);
    act(() => merge({ open: [promo] as never }));
    act(() => merge({ open: [{ ...promo, renders: 0 }] as never }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(answers).toEqual([["app_quit_answer", { choice: "stop" }]]);
  });

  const answer = (name: string) => () => fireEvent.click(screen.getByRole("button", { name }));
  it.each([
    ["Finish in the background", "keep", answer("Finish in the background")],
    ["Stop them and quit", "stop", answer("Stop them and quit")],
    ["Cancel", "cancel", answer("Cancel")],
    ["Escape", "cancel", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
    ["the close button", "cancel", answer("Close")],
  ])("%s answers %s once and closes the question", (_name, choice, move) => {
    render(<QuitGuard />);
    shellAsks();
    act(move);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(answers).toEqual([["app_quit_answer", { choice }]]);
    expect(hooks.__tulvoQuitAsked).toBeUndefined();
  });

  it("the shell's repeated prompt opens it once; after an answer a later quit asks again", () => {
    render(<QuitGuard />);
    shellAsks();
    shellAsks();
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    answer("Cancel")();
    shellAsks();
    screen.getByRole("dialog", { name: "3 things are still working" });
    expect(answers).toHaveLength(1);
  });

  it("takes its hook away when it unmounts", () => {
    const { unmount } = render(<QuitGuard />);
    expect(typeof hooks.__tulvoQuit).toBe("function");
    unmount();
    expect(hooks.__tulvoQuit).toBeUndefined();
  });
});

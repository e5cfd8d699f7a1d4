import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { valueSignal } from "../lib/signal";
import { players, registerPlayer, type Player } from "../view/view";
import { ModeShift, useModeShift } from "./mode-shift";

// What the page would show, and the screen over it.
function Window({ mode, immediate = false }: { mode: string; immediate?: boolean }) {
  const { shown, to } = useModeShift(mode, immediate);
  return (
    <>
      <p data-testid="shown">{shown}</p>
      <ModeShift to={to} />
    </>
  );
}

const shown = () => screen.getByTestId("shown").textContent;
const screenUp = () => document.querySelector("[data-mode-shift]")!.getAttribute("aria-hidden") !== "true";
const words = () => document.querySelector("[data-mode-shift]")!.textContent;

function stillPlayer(frame: number): Player & { seeks: number[] } {
  const seeks: number[] = [];
  const noop = () => undefined;
  return { seeks, clock: valueSignal(frame), playing: false, frames: 500, second: 25, play: noop, stop: noop, toggle: noop, shuttle: noop, step: noop, seek: (f) => seeks.push(f) };
}

let reduced = false;
beforeEach(() => {
  vi.useFakeTimers();
  reduced = false;
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduced && query.includes("reduce") }));
});
afterEach(() => {
  cleanup();
  players.record = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the mode switch", () => {
  it("shows the first mode that arrives at once, then switches behind the screen", () => {
    const { rerender } = render(<Window mode="" />);
    expect(screenUp()).toBe(false);
    rerender(<Window mode="lite" />);
    expect([shown(), screenUp()]).toEqual(["lite", false]);
    rerender(<Window mode="pro" />);
    expect([shown(), screenUp(), words()]).toEqual(["lite", true, "tulvolabsSwitching to Pro"]);
    act(() => void vi.advanceTimersByTime(179));
    expect(shown()).toBe("lite");
    act(() => void vi.advanceTimersByTime(1));
    expect([shown(), screenUp()]).toEqual(["pro", true]);
    act(() => void vi.advanceTimersByTime(650));
    expect([shown(), screenUp(), words()]).toEqual(["pro", false, "tulvolabsSwitching to Pro"]);
  });

  it("Pro to Lite and back within half a second ends on Pro with one screen that says so", () => {
    const { rerender } = render(<Window mode="pro" />);
    const ups: boolean[] = [];
    const note = () => ups.push(screenUp());
    rerender(<Window mode="lite" />);
    note();
    expect(words()).toContain("Switching to Lite");
    act(() => void vi.advanceTimersByTime(300));
    note();
    expect(shown()).toBe("lite");
    rerender(<Window mode="pro" />);
    for (let t = 0; t < 1000; t += 50) {
      act(() => void vi.advanceTimersByTime(50));
      note();
    }
    expect(shown()).toBe("pro");
    expect(words()).toContain("Switching to Pro");
    // Up from the first change until the screen goes, once.
    expect(ups.join("").replace(/(true)+/, "T").replace(/(false)+/g, "F")).toBe("TF");
  });

  it.each([
    ["during the onboarding", true, false],
    ["with reduced motion", false, true],
  ])("%s every switch is immediate", (_name, immediate, motion) => {
    reduced = motion;
    const { rerender } = render(<Window mode="pro" immediate={immediate} />);
    rerender(<Window mode="lite" immediate={immediate} />);
    expect([shown(), screenUp()]).toEqual(["lite", false]);
  });

  it("the new mode's player takes over the playhead of the one it replaces", () => {
    const pro = stillPlayer(87);
    players.record = pro;
    const { rerender } = render(<Window mode="pro" />);
    rerender(<Window mode="lite" />);
    act(() => void vi.advanceTimersByTime(180));
    const lite = stillPlayer(0);
    act(() => {
      registerPlayer("record", undefined);
      registerPlayer("record", lite);
    });
    act(() => void vi.advanceTimersByTime(20));
    expect(lite.seeks).toEqual([87]);
    expect(pro.seeks).toEqual([]);
    // After the switch a player that comes later starts where it will.
    const later = stillPlayer(0);
    act(() => void vi.advanceTimersByTime(1000));
    act(() => registerPlayer("record", later));
    act(() => void vi.advanceTimersByTime(20));
    expect(later.seeks).toEqual([]);
  });

  it("through a page without a player the playhead waits for the next one; a switch undone in time gives it to no one", () => {
    players.record = stillPlayer(42);
    const { rerender } = render(<Window mode="pro" />);
    rerender(<Window mode="lite" />);
    act(() => registerPlayer("record", undefined));
    act(() => void vi.advanceTimersByTime(2000));
    rerender(<Window mode="pro" />);
    act(() => void vi.advanceTimersByTime(180));
    const back = stillPlayer(0);
    act(() => registerPlayer("record", back));
    act(() => void vi.advanceTimersByTime(20));
    expect(back.seeks).toEqual([42]);

    rerender(<Window mode="lite" />);
    act(() => void vi.advanceTimersByTime(100));
    rerender(<Window mode="pro" />);
    act(() => void vi.advanceTimersByTime(2000));
    const other = stillPlayer(0);
    act(() => registerPlayer("record", other));
    act(() => void vi.advanceTimersByTime(20));
    expect(other.seeks).toEqual([]);
  });
});

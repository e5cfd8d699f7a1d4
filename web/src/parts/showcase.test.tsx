import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { initialState, merge } from "../state/store";
import { Showcase } from "./showcase";

const both = ["lite", "pro"];
const core = (state: string) => [
  { name: "ffmpeg", modes: both, state: "ready", size: 100, done: 100 },
  { name: "node", modes: both, state, size: 100, done: 40 },
];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("hands back at once when the core parts were ready from the start", () => {
  merge({ ...initialState(), app: { managed: true }, runtime: core("ready") });
  const done = vi.fn();
  render(<Showcase done={done} back={() => undefined} />);
  expect(done).toHaveBeenCalledTimes(1);
});

it("hands back once, after the hand-over look, when the last core part comes in", () => {
  merge({ ...initialState(), app: { managed: true }, runtime: core("downloading") });
  const done = vi.fn();
  render(<Showcase done={done} back={() => undefined} />);
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).not.toBe("100");
  act(() => merge({ runtime: core("ready") }));
  act(() => vi.advanceTimersByTime(1399));
  expect(done).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(600));
  expect(done).toHaveBeenCalledTimes(1);
  act(() => merge({ runtime: [...core("ready")] }));
  act(() => vi.advanceTimersByTime(5000));
  expect(done).toHaveBeenCalledTimes(1);
});

it("shows a list that cannot be read as the fault, with no percent", () => {
  merge({ ...initialState(), app: { managed: true }, runtime: [], runtimeFault: "The editor couldn’t say what to download." });
  render(<Showcase done={() => undefined} back={() => undefined} />);
  expect(screen.getByRole("alert").textContent).toContain("The editor couldn’t say what to download.");
  expect(screen.getByText("Couldn’t start the download")).toBeTruthy();
  expect(screen.queryByText(/%$/)).toBeNull();
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { ReadyStrip } from "./ready-strip";

const both = ["lite", "pro"];
let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("keeps other content clear while drawn and is gone with nothing left to fetch", () => {
  merge({ ...initialState(), app: { mode: "lite" }, runtime: [{ name: "node", modes: both, state: "downloading", size: 2_097_152, done: 1_048_576 }] });
  render(<ReadyStrip />);
  expect(screen.getByRole("status").textContent).toBe("Preparing the editor · 1.0 MB of 2.0 MB");
  expect(document.documentElement.style.getPropertyValue("--foot-note")).toBe("8px");
  act(() => merge({ runtime: [{ name: "node", modes: both, state: "ready", size: 2_097_152, done: 2_097_152 }] }));
  expect(screen.queryByRole("status")).toBeNull();
  expect(document.documentElement.style.getPropertyValue("--foot-note")).toBe("");
});

it("tells the first fault and tries again with every failed part", () => {
  merge({
    ...initialState(),
    app: { mode: "lite" },
    runtime: [
      { name: "ffmpeg", modes: both, state: "failed", cause: "damaged" },
      { name: "node", modes: both, state: "downloading", size: 10, done: 1 },
      { name: "python", modes: ["pro"], state: "failed", cause: "disk", need: 1 },
    ],
  });
  render(<ReadyStrip />);
  expect(screen.getByRole("status").textContent).toContain("The download was damaged. Try again.");
  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(backend.calls.map((c) => [c.url, c.body])).toEqual([["api/runtime/get", { names: ["ffmpeg", "python"] }]]);
});

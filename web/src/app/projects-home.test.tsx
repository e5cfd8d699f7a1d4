import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { listenUpdateChecks, updatePanel } from "../flows/update-panel";
import { raiseGeneration } from "../state/requests";
import { initialState, merge } from "../state/store";
import { ProjectsHome } from "./projects-home";

type Hooks = { __tulvoShell?: unknown };
const hooks = window as unknown as Hooks;
let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  serve(backend, {
    "GET api/update": () => ({ state: "idle", current: "0.1.130", checked: "t1" }),
    "POST api/update/check": () => ({}),
    "GET api/projects/folders": () => ({ folders: [] }),
  });
  raiseGeneration();
  merge({ ...initialState(), open: [] });
  updatePanel.set({ open: false, restart: "none" });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete hooks.__tulvoShell;
});

describe("the projects home's update check", () => {
  it("is not offered outside the shell", () => {
    render(<ProjectsHome />);
    expect(screen.queryByRole("button", { name: "Check for updates" })).toBeNull();
  });

  it("opens the updates pop-up beside it and asks for a check, in the shell", async () => {
    hooks.__tulvoShell = { invoke: async () => undefined };
    // The window listens for the check from its start.
    const stop = listenUpdateChecks();
    render(<ProjectsHome />);
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await screen.findByRole("dialog", { name: "Updates" });
    await waitFor(() => expect(backend.calls.some((c) => c.method === "POST" && c.url === "api/update/check")).toBe(true));
    stop();
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { source } from "../lib/records.fixture";
import { MediaPool } from "./media-pool";

let backend: ReturnType<typeof fakeBackend>;
const beach = source({ id: "s1", name: "Beach.mov", poster: "api/sources/s1/poster.jpg", fps: 25, frames: 75 });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  currentNotices().forEach((n) => dismiss(n.id));
  merge(initialState());
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the media pool", () => {
  it("says how to bring clips in while empty, and 'Nothing found' for a query that finds none", () => {
    merge({ project: { id: "p1", sources: [] } });
    render(<MediaPool />);
    screen.getByText("No clips yet. Drop them anywhere on the window.");
    screen.getByRole("button", { name: "Import media…" });
    act(() => merge({ project: { id: "p1", sources: [beach] } }));
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "forest" } });
    screen.getByText("Nothing found");
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "BEACH" } });
    expect(screen.getByRole("button", { name: "Beach.mov" }).textContent).toContain("00:00:03:00");
  });

  it("Delete with Ctrl held removes nothing; Delete alone removes the source", async () => {
    serve(backend, { "POST api/sources/remove": () => ({ timelines: {} }) });
    merge({ project: { id: "p1", sources: [beach] }, sources: { s1: beach } });
    render(<MediaPool />);
    const card = screen.getByRole("button", { name: "Beach.mov" });
    fireEvent.keyDown(card, { key: "Delete", ctrlKey: true });
    await act(settle);
    expect(backend.calls).toEqual([]);
    fireEvent.keyDown(card, { key: "Delete" });
    await act(settle);
    expect(backend.calls.map((c) => [c.url, c.body])).toEqual([["api/sources/remove", { ids: ["s1"], clips: true }]]);
    expect(currentNotices()[0].title).toBe("Removed Beach.mov");
  });

  it("uploads the same file chosen twice in a row, twice", async () => {
    serve(backend, { "POST api/imports": () => [] });
    merge({ project: { id: "p1", sources: [] } });
    const { container } = render(<MediaPool />);
    const input = container.querySelector<HTMLInputElement>("input[type=file]")!;
    const file = new File(["x"], "a.mov");
    for (let i = 0; i < 2; i++) {
      fireEvent.change(input, { target: { files: [file] } });
      expect(input.value).toBe("");
    }
    await act(settle);
    expect(backend.calls.filter((c) => c.url === "api/imports")).toHaveLength(2);
  });
});

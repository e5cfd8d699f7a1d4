import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve } from "../fakes/fake-backend";
import { currentNotices } from "../kit/notices";
import type { Source } from "../lib/records";
import { initialState, merge } from "../state/store";
import { MulticamSheet, openMulticamSheet } from "./multicam-sheet";
import { openSheet, openSheetNow } from "./sheet-store";

const source = (id: string, more: Partial<Source> = {}) => ({ id, name: id, frames: 100, fps: 24, media: [{ key: "p", url: `m/${id}` }], ...more }) as unknown as Source;

let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  serve(backend, { "POST api/ops/analyse.sync": () => ({ status: "error", error: "Close has no sound to sync by" }) });
  merge({
    ...initialState(),
    tl: { id: "t1", fps: 24, clips: [], tracks: [] } as never,
    sources: { Wide: source("Wide"), Still: source("Still", { still: true }), Bare: source("Bare", { media: [] }), Close: source("Close") },
  });
  openMulticamSheet();
});
afterEach(() => {
  cleanup();
  openSheet(undefined);
  vi.unstubAllGlobals();
});

describe("the New multicam clip sheet", () => {
  it("lines up the films in ticking order; a refusal is told and keeps the sheet and its ticks", async () => {
    render(<MulticamSheet />);
    expect(screen.getAllByRole("checkbox").map((box) => box.closest("label")?.textContent)).toEqual(["Wide", "Close"]);
    const go = screen.getByRole("button", { name: "Line up and lay down" });
    fireEvent.click(screen.getByRole("checkbox", { name: "Close" }));
    expect(go).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("checkbox", { name: "Wide" }));
    fireEvent.click(go);
    await vi.waitFor(() => expect(currentNotices()[0]).toMatchObject({ title: "They could not be lined up", description: "Close has no sound to sync by." }));
    expect(backend.calls.map((c) => [c.url, c.body])).toEqual([["api/ops/analyse.sync", { srcs: ["Close", "Wide"], by: "sound", timeline: "t1" }]]);
    expect(openSheetNow()).toBe("multicam");

    // Closed and opened again, the ticks are still there.
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(openSheetNow()).toBeUndefined();
    cleanup();
    render(<MulticamSheet />);
    expect(screen.getAllByRole("checkbox").map((box) => (box as HTMLInputElement).checked)).toEqual([true, true]);
  });
});

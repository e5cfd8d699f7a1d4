import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { timeline, track } from "../lib/records.fixture";
import { HighlightsFinder, MeasureSection } from "./measures";

let backend: ReturnType<typeof fakeBackend>;
beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const tl = timeline({ id: "t1", fps: 24, tracks: [track({ id: "A1", kind: "audio", name: "Dialogue" })] });
const text = () => screen.getByRole("region", { name: "Measure" }).textContent;

describe("measures", () => {
  it("a watch lists each still stretch by its start and length; a failed mix keeps it and tells why", async () => {
    serve(backend, {
      "POST api/ops/analyse.watch": () => ({ status: "ok", result: { still: [[120, 168]], black: [] } }),
      "POST api/ops/analyse.mix": () => ({ status: "failed", error: "no sound to measure" }),
    });
    render(<MeasureSection tl={tl} />);
    fireEvent.click(screen.getByRole("button", { name: "Watch cut" }));
    expect(screen.getByRole("button", { name: "Watching…" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Measure mix" })).toHaveProperty("disabled", true);
    expect((await screen.findByRole("button", { name: /00:00:05:00/ })).textContent).toBe("00:00:05:0000:00:02:00");
    expect(backend.calls[0].body).toEqual({ timeline: "t1" });
    fireEvent.click(screen.getByRole("button", { name: "Measure mix" }));
    expect((await screen.findByRole("alert")).textContent).toBe("That could not be measured. No sound to measure.");
    expect(text()).toContain("Still");
  });

  it("a mix shows its rows as answered, silence's word included, with each track by name", async () => {
    serve(backend, {
      "POST api/ops/analyse.mix": () => ({ status: "ok", result: { lufs: "silent", true_peak: -1.2, lra: 3, tracks: [{ track: "A1", lufs: -20 }] } }),
    });
    render(<MeasureSection tl={tl} />);
    fireEvent.click(screen.getByRole("button", { name: "Measure mix" }));
    await screen.findByText("Loudness");
    expect(text()).toContain("Loudnesssilent LUFSTrue peak-1.2 dBRange3 LUDialogue-20 LUFS");
  });

  it("highlights show only for the source they were found for", async () => {
    serve(backend, { "POST api/ops/analyse.motion": () => ({ status: "ok", result: { highlights: [{ at: 48, how: "fast pan" }] } }) });
    const { rerender } = render(<HighlightsFinder src="s1" fps={24} />);
    fireEvent.click(screen.getByRole("button", { name: "Find highlights" }));
    expect((await screen.findByRole("button", { name: /fast pan/ })).textContent).toBe("00:00:02:00fast pan");
    rerender(<HighlightsFinder src="s2" fps={24} />);
    expect(screen.queryByRole("button", { name: /fast pan/ })).toBeNull();
    rerender(<HighlightsFinder src="s1" fps={24} />);
    expect(screen.getByRole("button", { name: /fast pan/ })).toBeTruthy();
  });

  it("a refused request tells the fallback with the backend's sentence", async () => {
    serve(backend, { "POST api/ops/analyse.motion": () => new Reply(500, { error: "ffmpeg is missing" }) });
    render(<HighlightsFinder src="s1" fps={24} />);
    fireEvent.click(screen.getByRole("button", { name: "Find highlights" }));
    expect((await screen.findByRole("alert")).textContent).toBe("That could not be measured. Ffmpeg is missing.");
  });
});

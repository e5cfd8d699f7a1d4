import { act, cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { initialState, merge, type Proposal } from "../state/store";
import { timeline } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { registerPlayer, type Player } from "../view/view";
import { ScopesPanel, type ScopesAnswer } from "./scopes-panel";

let backend: ReturnType<typeof fakeBackend>;
const levels = (mean: number, crushed = 0, clipped = 0) => ({ lo: 0.05, mean, hi: 0.95, crushed, clipped });
const answer = (mean = 0.5): ScopesAnswer => ({
  pictures: { waveform: "data:image/png;base64,AA==", parade: "data:image/png;base64,AB==", vectorscope: "data:image/png;base64,AC==", histogram: "data:image/png;base64,AD==" },
  luma: levels(mean, 0.0123, 0.5), r: levels(0.25), g: levels(0.125), b: levels(1),
  cast: [0.0125, -0.02], saturation: 0.3456,
});

// A record player the test drives: its clock, and whether it plays.
function fakePlayer(): Player & { on: boolean } {
  const p = { clock: valueSignal(0), on: false } as unknown as Player & { on: boolean };
  Object.defineProperty(p, "playing", { get: () => p.on });
  return p;
}

let player: ReturnType<typeof fakePlayer>;
const asked = () => backend.calls.map((c) => c.url);
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), tl: timeline({ id: "t1", updated: "a" }) });
  player = fakePlayer();
  registerPlayer("record", player);
});
afterEach(() => {
  cleanup();
  registerPlayer("record", undefined);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("ScopesPanel", () => {
  it("asks for the resting frame 180 ms after it settles, and shows the pictures, levels and cast", async () => {
    render(<ScopesPanel />);
    act(() => player.clock.set(12.6));
    await wait(100);
    act(() => player.clock.set(14));
    await wait(179);
    expect(asked()).toEqual([]);
    await wait(1);
    expect(asked()).toEqual(["api/timelines/t1/scopes?at=14&pictures=1"]);
    await act(async () => backend.calls[0].answer(200, answer()));
    expect(screen.getAllByRole("img").map((i) => [i.getAttribute("alt"), i.closest("figure")!.textContent])).toEqual([
      ["waveform", "Waveform"], ["parade", "Parade"], ["vectorscope", "Vectorscope"], ["histogram", "Histogram"],
    ]);
    const luma = within(screen.getByRole("table")).getByRole("row", { name: /Luma/ });
    expect(within(luma).getAllByRole("cell").map((c) => c.textContent)).toEqual(["0.050", "0.500", "0.950", "1.2%", "50.0%"]);
    expect(screen.getByText("Cast 0.013 Cb, -0.020 Cr · saturation peak 0.346")).toBeTruthy();
  });

  it("holds still while playing, and asks again when paused at a new frame", async () => {
    render(<ScopesPanel />);
    await wait(200);
    expect(asked()).toEqual(["api/timelines/t1/scopes?at=0&pictures=1"]);
    player.on = true;
    for (const f of [1.5, 2.5, 3.5]) act(() => player.clock.set(f));
    await wait(400);
    expect(asked().length).toBe(1);
    player.on = false;
    act(() => player.clock.set(4));
    await wait(200);
    expect(asked()[1]).toBe("api/timelines/t1/scopes?at=4&pictures=1");
  });

  it("an edit of the timeline asks again for the same frame; a proposal on screen is asked for by id", async () => {
    render(<ScopesPanel />);
    await wait(200);
    act(() => merge({ tl: timeline({ id: "t1", updated: "b", name: "changed" }) }));
    await wait(200);
    const proposal: Proposal = { id: "p 1", timeline: "t1", status: "open", after: timeline({ id: "t1", updated: "c" }) };
    act(() => merge({ proposals: [proposal] }));
    await wait(200);
    act(() => merge({ original: true }));
    await wait(200);
    expect(asked()).toEqual([
      "api/timelines/t1/scopes?at=0&pictures=1",
      "api/timelines/t1/scopes?at=0&pictures=1",
      "api/timelines/t1/scopes?at=0&pictures=1&proposal=p%201",
      "api/timelines/t1/scopes?at=0&pictures=1",
    ]);
  });

  it("a failed request empties the panel without a word, until the next answer", async () => {
    render(<ScopesPanel />);
    await wait(200);
    await act(async () => backend.calls[0].answer(200, answer()));
    act(() => player.clock.set(3));
    await wait(200);
    await act(async () => backend.calls[1].answer(400, { error: "the frame could not be drawn" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByRole("table")).toBeNull();
    expect(screen.getByRole("region", { name: "Scopes" }).textContent).toBe("");
    act(() => player.clock.set(4));
    await wait(200);
    await act(async () => backend.calls[2].answer(200, answer(0.25)));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("table")).toBeTruthy();
  });

  it("asks nothing without a timeline on screen", async () => {
    merge({ tl: undefined });
    render(<ScopesPanel />);
    await wait(400);
    expect(asked()).toEqual([]);
  });
});

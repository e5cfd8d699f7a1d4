import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle, landApply } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { AudioFX, Clip, Timeline } from "../lib/records";
import { clip, source, timeline, track } from "../lib/records.fixture";
import { initialView, setView } from "../view/view";
import { ClipInspector } from "./clip-inspector";
import { panText } from "./sound-section";

// A1 holds the sound clip "as" the tests select.
const base = (fields: Partial<Clip> = {}): Timeline =>
  timeline({
    id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "A1", kind: "audio" })],
    clips: [clip({ id: "a", track: "V1", src: "s1", len: 50 }), clip({ id: "as", track: "A1", src: "s1", len: 50, ...fields })],
  });

let applied: unknown[][];

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  applied = [];
  serve(backend, {
    "POST api/timelines/t1/apply": landApply(applied),
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => ({ findings: [] }),
  });
  setView({ ...initialView(), sel: ["as"] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

function show(fields: Partial<Clip> = {}) {
  merge({ ...initialState(), tl: base(fields), rev: 1, sources: { s1: source({ id: "s1", name: "Beach", fps: 25, frames: 100 }) } });
  render(<ClipInspector />);
  return screen.getByRole("region", { name: "Sound" });
}

const landed = async () => {
  await act(settle);
  await act(settle);
};
const readout = (slider: HTMLElement) => slider.parentElement!.querySelector("output")!.textContent;
const shownText = (select: string) => screen.getByRole("combobox", { name: select }).querySelector(".select-value")!.textContent;

// Base UI picks an option on the whole pointer sequence, not a bare click.
async function choose(select: string, option: string) {
  fireEvent.click(screen.getByRole("combobox", { name: select }));
  const item = await screen.findByRole("option", { name: option });
  fireEvent.pointerDown(item, { pointerType: "mouse" });
  fireEvent.mouseDown(item);
  fireEvent.pointerUp(item, { pointerType: "mouse" });
  fireEvent.mouseUp(item);
  fireEvent.click(item, { detail: 1 });
}

describe("the Sound section", () => {
  it("reads the pan as Center or a side and its percent", () => {
    expect([0, -0.35, 0.5, 1, -0.004].map(panText)).toEqual(["Center", "L 35", "R 50", "R 100", "Center"]);
  });

  it("a clip without effects shows its pan, its channels and the Add row alone", () => {
    const section = show();
    expect(readout(within(section).getByRole("slider", { name: "Pan" }))).toBe("Center");
    expect(shownText("Channels")).toBe("As they are");
    expect(shownText("Add a sound effect")).toBe("Choose…");
    expect(within(section).queryAllByRole("button", { name: /^Remove/ })).toEqual([]);
    expect(within(section).queryAllByRole("group")).toEqual([]);
  });

  it("moving the pan sends nothing; a release anywhere in the section sends the chain and the pan", async () => {
    const chain: AudioFX[] = [{ kind: "reverb", size: 0.7, mix: 0.2 }];
    const section = show({ afx: chain, pan: 0.2 });
    const pan = within(section).getByRole("slider", { name: "Pan" });
    expect(readout(pan)).toBe("R 20");
    fireEvent.change(pan, { target: { value: "-0.35" } });
    expect(readout(pan)).toBe("L 35");
    expect(readNow().preview).toBeUndefined();
    await landed();
    expect(applied).toEqual([]);
    fireEvent.pointerUp(within(section).getByRole("heading", { name: "Sound" }));
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "as", afx: chain, pan: -0.35 }]]);
  });

  it("a release with nothing moved still sends the stored chain and pan", async () => {
    const section = show({ pan: -1 });
    fireEvent.pointerUp(section);
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "as", afx: [], pan: -1 }]]);
  });

  it("effect cards show each field, or its default when the record leaves it out, with its unit", () => {
    const section = show({ afx: [{ kind: "delay", ms: 500, mix: 0.5 }, { kind: "eq", freq: 250, gain: -3 }, { kind: "eq" }, { kind: "normalize" }] });
    const cards = within(section).getAllByRole("group");
    expect(cards.map((c) => c.getAttribute("aria-label"))).toEqual(["Delay", "EQ band", "EQ band", "Normalize"]);
    const readouts = (card: HTMLElement) => within(card).getAllByRole("slider").map((s) => [s.parentElement!.querySelector("label")!.textContent, readout(s)]);
    expect(readouts(cards[0])).toEqual([["Time", "500 ms"], ["Feedback", "0.30"], ["Mix", "0.50"]]);
    expect(readouts(cards[1])).toEqual([["Frequency", "250 Hz"], ["Gain", "-3.00 dB"], ["Width", "1.00"]]);
    expect(readouts(cards[2])).toEqual([["Frequency", "1,000 Hz"], ["Gain", "0.00 dB"], ["Width", "1.00"]]);
    expect(readouts(cards[3])).toEqual([["Target", "-16.00 LUFS"]]);
    const step = (card: HTMLElement, name: string) => within(card).getByRole("slider", { name }).getAttribute("step");
    expect([step(cards[0], "Time"), step(cards[0], "Mix"), step(cards[1], "Width")]).toEqual(["9.95", "0.005", "0.0495"]);
  });

  it("an effect's slider changes only that field of the working chain until the release", async () => {
    const section = show({ afx: [{ kind: "delay", ms: 500, mix: 0.5 }, { kind: "pitch", semitones: 2 }], pan: 0.1 });
    const delay = within(section).getAllByRole("group")[0];
    fireEvent.change(within(delay).getByRole("slider", { name: "Feedback" }), { target: { value: "0.6" } });
    await landed();
    expect(applied).toEqual([]);
    fireEvent.pointerUp(within(delay).getByRole("slider", { name: "Feedback" }));
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "as", afx: [{ kind: "delay", ms: 500, mix: 0.5, feedback: 0.6 }, { kind: "pitch", semitones: 2 }], pan: 0.1 }]]);
  });

  it("Remove takes out its own card of two alike and sends the chain at once", async () => {
    const section = show({ afx: [{ kind: "eq", freq: 100 }, { kind: "eq", freq: 5000 }], pan: 0.5 });
    fireEvent.click(within(section).getAllByRole("button", { name: "Remove EQ band" })[0]);
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "as", afx: [{ kind: "eq", freq: 5000 }], pan: 0.5 }]]);
  });

  it("adding a Compressor appends it at its defaults, sends the chain at once and goes back to Choose…", async () => {
    const section = show({ afx: [{ kind: "gate", threshold: -50, ratio: 2 }] });
    fireEvent.change(within(section).getByRole("slider", { name: "Pan" }), { target: { value: "0.25" } });
    await choose("Add a sound effect", "Compressor");
    await landed();
    expect(applied.at(-1)).toEqual([{
      op: "set", clip: "as", pan: 0.25,
      afx: [{ kind: "gate", threshold: -50, ratio: 2 }, { kind: "compressor", threshold: -18, ratio: 3, attack: 20, release: 200, makeup: 0 }],
    }]);
    expect(shownText("Add a sound effect")).toBe("Choose…");
  });

  it("the Add menu offers every effect by name, in order", async () => {
    show();
    fireEvent.click(screen.getByRole("combobox", { name: "Add a sound effect" }));
    const options = await screen.findAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([
      "Choose…", "EQ band", "High pass", "Low pass", "Compressor", "Limiter", "Gate", "De-esser", "Reverb", "Delay", "Pitch", "Noise reduction", "Normalize",
    ]);
  });

  it("shows the clip's route and sends a chosen one at once", async () => {
    show({ route: [0, 0] });
    expect(shownText("Channels")).toBe("Left on both");
    await choose("Channels", "Swapped");
    await landed();
    expect(applied.at(-1)).toEqual([{ op: "set", clip: "as", route: [1, 0] }]);
  });

  it("a change of the clip from elsewhere replaces the working values", async () => {
    const section = show({ pan: 0 });
    fireEvent.change(within(section).getByRole("slider", { name: "Pan" }), { target: { value: "-0.8" } });
    await act(async () => merge({ tl: base({ pan: 0.5, afx: [{ kind: "limiter" }] }) }));
    const now = screen.getByRole("region", { name: "Sound" });
    expect(readout(within(now).getByRole("slider", { name: "Pan" }))).toBe("R 50");
    fireEvent.pointerUp(now);
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "as", afx: [{ kind: "limiter" }], pan: 0.5 }]]);
  });
});

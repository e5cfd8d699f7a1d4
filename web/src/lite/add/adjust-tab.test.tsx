import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, landApply, serve, settle } from "../../fakes/fake-backend";
import { initialState, merge, readNow } from "../../state/store";
import { currentNotices, dismiss } from "../../kit/notices";
import type { Clip, Timeline } from "../../lib/records";
import { clip, source, timeline, title, track } from "../../lib/records.fixture";
import { initialView, setView } from "../../view/view";
import { LiteAdjustTab } from "./adjust-tab";

// V1 "v" is linked with its sound "s" on A1; "t" is a title on V2.
const base = (clips: Clip[]): Timeline =>
  timeline({
    id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })],
    clips,
  });
const picture = (fields: Partial<Clip> = {}) => clip({ id: "v", track: "V1", src: "s1", len: 100, link: "g", ...fields });
const sound = (fields: Partial<Clip> = {}) => clip({ id: "s", track: "A1", src: "s1", len: 100, link: "g", ...fields });

let applied: unknown[][];
let refuse = false;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  applied = [];
  refuse = false;
  const lands = landApply(applied);
  serve(backend, {
    "POST api/timelines/t1/apply": (call) => {
      if (!refuse) return lands(call);
      applied.push((call.body as { ops: unknown[] }).ops);
      return { status: "error", error: "fades of 60 and 60 frames don't fit in v (100 frames)" };
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => ({ findings: [] }),
    "GET api/catalog": () => ({ looks: [{ id: "clean", doc: "" }], fonts: [], motions: [], transitions: [], fx: [], ins: [], outs: [], emphases: [] }),
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

function show(clips: Clip[], sel: string[]) {
  merge({ ...initialState(), tl: base(clips), rev: 1, sources: { s1: source({ id: "s1", name: "Beach", fps: 25, frames: 200 }) } });
  setView({ ...initialView(), sel });
  render(<LiteAdjustTab />);
}

const sections = () => screen.queryAllByRole("region").map((r) => r.getAttribute("aria-label"));
const dial = (label: string) => screen.getByLabelText(label, { selector: "input" }) as HTMLInputElement;
const readout = (label: string) => dial(label).parentElement!.querySelector("output")!.textContent;
const landed = async () => {
  await act(settle);
  await act(settle);
};
function drag(label: string, value: number) {
  fireEvent.change(dial(label), { target: { value: String(value) } });
  fireEvent.pointerUp(dial(label));
}

describe("the Adjust tab's body", () => {
  it.each([
    ["a clip on an audio track: its volume and fades", [picture(), sound()], "s", ["Sound", "Fade"]],
    ["a picture with linked sound: that sound first", [picture(), sound()], "v", ["Sound", "Picture", "Color", "Fade"]],
    ["a picture alone", [picture({ link: undefined })], "v", ["Picture", "Color", "Fade"]],
    ["an adjustment layer", [picture({ adjustment: true, link: undefined, src: "" })], "v", ["Adjustment layer", "Color", "Fade"]],
    ["a title", [clip({ id: "t", track: "V2", len: 50, title: title({ text: "Hi", size: 0.05, y: 0.8, color: "#ffffff" }) })], "t", ["Words", "Place", "Fade"]],
  ])("%s", (_, clips, picked, expected) => {
    show(clips, [picked]);
    expect(sections().filter((s) => s !== "Look")).toEqual(expected);
  });

  it("asks for a clip when none is picked", () => {
    show([picture()], []);
    expect(screen.getByText("Pick a clip on the timeline to change it.")).toBeTruthy();
  });

  it("shows an adjustment layer's opacity alone, and a reversed clip's speed as positive", () => {
    show([picture({ adjustment: true, link: undefined, src: "" })], ["v"]);
    expect(screen.queryByLabelText("Speed", { selector: "input" })).toBeNull();
    expect(screen.queryByLabelText("Size", { selector: "input" })).toBeNull();
    cleanup();
    show([picture({ speed: -2, link: undefined })], ["v"]);
    expect(readout("Speed")).toBe("2.00×");
  });
});

describe("the dials", () => {
  it("run the fades over three seconds at the timeline's rate and send them to the linked clips", async () => {
    show([picture({ link: undefined })], ["v"]);
    expect(dial("In").max).toBe("75");
    drag("In", 75);
    expect(readout("In")).toBe("3.0 s");
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "v", fade_in: 75, linked: true }]]);
  });

  it("send nothing when released where they stood, and snap back and drop the preview when refused", async () => {
    show([picture({ link: undefined, fade_out: 10 })], ["v"]);
    fireEvent.pointerUp(dial("Out"));
    await landed();
    expect(applied).toEqual([]);
    drag("Brightness", 0.5);
    expect(readNow().preview).toEqual({ clip: "v", patch: { grade: { exposure: 0.5 } } });
    refuse = true;
    drag("Out", 60);
    await landed();
    expect(applied.at(-1)).toEqual([{ op: "set", clip: "v", fade_out: 60, linked: true }]);
    expect(readout("Out")).toBe("0.4 s");
    expect(readNow().preview).toBeUndefined();
  });

  it("send the volume's Off as -60 dB and read a stored -60 as Off", async () => {
    show([picture(), sound({ gain: -6 })], ["s"]);
    expect(readout("Volume")).toBe("-6 dB");
    drag("Volume", -40);
    expect(readNow().preview).toEqual({ clip: "s", patch: { gain: -60 } });
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "s", gain: -60 }]]);
    cleanup();
    show([picture(), sound({ gain: -60 })], ["s"]);
    expect(readout("Volume")).toBe("Off");
  });

  it("take every keyed move off at once, and the dissolve off the linked clips too", async () => {
    show([picture({ link: undefined, dissolve: 8, anim: { scale: [{ f: 0, v: 1 }], x: [{ f: 0, v: 0 }], y: [] } as never })], ["v"]);
    fireEvent.click(screen.getByRole("button", { name: "Take the moves off" }));
    fireEvent.click(screen.getByRole("button", { name: "Take the dissolve off" }));
    await landed();
    expect(applied).toEqual([
      [{ op: "set", clip: "v", anim: { scale: [], x: [] } }],
      [{ op: "set", clip: "v", dissolve: 0, linked: true }],
    ]);
  });
});

describe("a title's words", () => {
  const words = () => screen.getByRole("textbox", { name: "Words" });
  const typed = [clip({ id: "t", track: "V2", len: 50, title: title({ text: "Hi", size: 0.05, y: 0.8, color: "#ffffff" }) })];

  it("go as one edit 500 ms after the last key", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    show(typed, ["t"]);
    fireEvent.focus(words());
    fireEvent.change(words(), { target: { value: "Hi the" } });
    await act(() => vi.advanceTimersByTimeAsync(400));
    fireEvent.change(words(), { target: { value: "Hi there" } });
    await act(() => vi.advanceTimersByTimeAsync(499));
    expect(applied).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    vi.useRealTimers();
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "t", text: "Hi there" }]]);
  });

  it("go at once on Ctrl+Enter, and a blur after sends nothing more", async () => {
    show(typed, ["t"]);
    fireEvent.focus(words());
    fireEvent.change(words(), { target: { value: "Now" } });
    fireEvent.keyDown(words(), { key: "Enter", ctrlKey: true });
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "t", text: "Now" }]]);
    act(() => merge({ tl: base([clip({ ...typed[0], title: title({ ...typed[0].title!, text: "Now" }) })]) }));
    fireEvent.blur(words());
    await landed();
    expect(applied).toHaveLength(1);
  });
});

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import vectors from "../../../internal/engine/testdata/eval/vectors.json";
import { forgetCatalog } from "../edits/catalog";
import { fakeBackend, serve, settle, type Call, landApply } from "../fakes/fake-backend";
import { initialState, merge, readNow, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { setChooser, type ChooserRequest } from "../lib/dialogs";
import type { Clip, Grade, Timeline } from "../lib/records";
import { clip, source, timeline, track } from "../lib/records.fixture";
import { initialView, setView } from "../view/view";
import { ClipInspector } from "./clip-inspector";
import { wheelFromPoint, wheelLevel, wheelPoint, wheelText, type Triple } from "./colour-wheel";
import { stillFrame } from "./gallery-section";
import { shownMix, withMix } from "./nodes-section";
import { addPoint, movePoint, removePoint } from "./tone-curve";
import { nextVersionName } from "./versions-section";

const base = (a: Partial<Clip> = {}): Timeline =>
  timeline({
    id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" })],
    clips: [clip({ id: "a", track: "V1", src: "s1", at: 0, in: 0, len: 50, ...a }), clip({ id: "b", track: "V1", src: "s1", at: 50, len: 50 })],
  });

let applied: unknown[][];
let ops: Array<{ name: string; body: Json }>;
let opAnswer: (name: string, body: Json) => unknown;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  applied = [];
  ops = [];
  opAnswer = () => ({ status: "ok", result: {} });
  forgetCatalog();
  serve(backend, {
    "POST api/timelines/t1/apply": landApply(applied),
    "POST api/ops/": (call: Call) => {
      const name = decodeURIComponent(call.url.slice("api/ops/".length));
      ops.push({ name, body: call.body as Json });
      return opAnswer(name, call.body as Json);
    },
  });
  merge({ ...initialState(), tl: base(), rev: 1, path: "/home/ana/Trip", sources: { s1: source({ id: "s1", name: "Beach", fps: 25, frames: 100 }) } });
  setView({ ...initialView(), sel: ["a"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  currentNotices().forEach((n) => dismiss(n.id));
});

const lift = () => screen.getByRole("slider", { name: "Lift" });
const landed = async () => {
  await act(settle);
  await act(settle);
};
// The pads are laid out as 100 × 100 boxes at the page's corner.
const padBoxes = () =>
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 100, height: 100, right: 100, bottom: 100, x: 0, y: 0, toJSON: () => ({}) });

describe("the wheel's maths", () => {
  it("takes the reference's balances to a point and back at the same level", () => {
    const balances = vectors.wheels.flatMap((c) => ["lift", "gamma", "gain"].map((w) => (c.grade as Grade)[w as "lift"]).filter(Boolean)) as Triple[];
    expect(balances.length).toBeGreaterThan(0);
    for (const v of balances) {
      const { x, y } = wheelPoint(v, 1);
      wheelFromPoint(x, y, wheelLevel(v), 1).forEach((c, i) => expect(c).toBeCloseTo(v[i], 10));
    }
  });

  it.each<[string, number, number, Triple, string]>([
    ["straight up pushes red and pulls green and blue by half", 0, -1, [0.3, -0.15, -0.15], "100% toward 0°"],
    ["right raises blue and lowers green", 0.5, 0, [0, -0.1299, 0.1299], "50% toward 90°"],
    ["past the rim stays on the rim", 0, 3, [-0.3, 0.15, 0.15], "100% toward 180°"],
  ])("%s", (_, x, y, want, text) => {
    const v = wheelFromPoint(x, y, 0, 0.3);
    v.forEach((c, i) => expect(c).toBeCloseTo(want[i], 4));
    expect(wheelText(v, 0.3)).toBe(text);
  });

  it("a stored balance beyond the reach draws outside the pad and reads 100 %", () => {
    expect(wheelPoint([0.6, 0, 0], 0.3).y).toBeLessThan(-1);
    expect(wheelText([0.6, 0, 0], 0.3)).toMatch(/^100% /);
    expect(wheelText([0.1, 0.1, 0.1], 0.3)).toBe("Centered");
  });
});

describe("the tone curve's points", () => {
  const pts: Array<[number, number]> = [[0, 0], [0.5, 0.5], [1, 1]];
  it.each<[string, number, number, number, [number, number]]>([
    ["cannot pass the next point", 1, 0.99, 0.5, [0.99, 0.5]],
    ["cannot pass the one before", 1, 0, 0.2, [0.01, 0.2]],
    ["keeps y in 0 to 1", 1, 0.5, 1.4, [0.5, 1]],
    ["the first can reach x 0", 0, -0.2, 0.1, [0, 0.1]],
    ["the last can reach x 1", 2, 1.3, 0.9, [1, 0.9]],
  ])("a point %s", (_, at, x, y, want) => {
    const [mx, my] = movePoint(pts, at, x, y)[at];
    expect(mx).toBeCloseTo(want[0], 10);
    expect(my).toBeCloseTo(want[1], 10);
  });

  it("adds in order, and removes only while more than two are left", () => {
    expect(addPoint(pts, 0.25, 0.4)).toEqual({ points: [[0, 0], [0.25, 0.4], [0.5, 0.5], [1, 1]], at: 1 });
    expect(removePoint(pts, 1)).toEqual([[0, 0], [1, 1]]);
    expect(removePoint([[0, 0], [1, 1]], 0)).toEqual([[0, 0], [1, 1]]);
  });
});

describe("the Grade section", () => {
  it("a fresh clip shows every control neutral", () => {
    render(<ClipInspector />);
    const grade = screen.getByRole("region", { name: "Grade" });
    for (const name of ["Lift", "Gamma", "Gain"]) expect(within(grade).getByRole("slider", { name }).getAttribute("aria-valuetext")).toBe("Centered");
    expect(within(grade).getByRole("button", { name: "Master" }).getAttribute("aria-pressed")).toBe("true");
    expect(within(grade).getByRole("button", { name: "Load a LUT…" })).toBeTruthy();
    expect(within(grade).queryByRole("button", { name: "Take off" })).toBeNull();
  });

  it("a wheel drag previews each move and lands as one set with the grade it ended on", async () => {
    padBoxes();
    render(<ClipInspector />);
    fireEvent.pointerDown(lift(), { button: 0, clientX: 50, clientY: 40 });
    fireEvent.pointerMove(window, { clientX: 50, clientY: 20 });
    expect(readNow().preview?.clip).toBe("a");
    const seen = readNow().preview?.patch.grade?.lift ?? [];
    expect(seen[0]).toBeCloseTo(0.18, 10);
    fireEvent.pointerMove(window, { clientX: 50, clientY: 0 });
    // The release lands inside the section and on the window: one commit.
    fireEvent.pointerUp(lift());
    fireEvent.pointerUp(window);
    await landed();
    expect(applied).toHaveLength(1);
    const [cmd] = applied[0] as Array<{ op: string; clip: string; grade: Grade }>;
    expect(cmd).toMatchObject({ op: "set", clip: "a" });
    cmd.grade.lift!.forEach((c, i) => expect(c).toBeCloseTo([0.3, -0.15, -0.15][i], 10));
    expect(readNow().preview).toBeUndefined();
  });

  it("releases that change nothing send nothing", async () => {
    render(<ClipInspector />);
    const grade = screen.getByRole("region", { name: "Grade" });
    fireEvent.pointerUp(grade);
    fireEvent.pointerUp(within(grade).getByRole("slider", { name: "Hue" }));
    fireEvent.keyUp(within(grade).getByRole("slider", { name: "Hue" }), { key: "Tab" });
    fireEvent.pointerUp(screen.getByRole("region", { name: "Color" }));
    await landed();
    expect(applied).toEqual([]);
  });

  it("arrow keys on a wheel preview each step and commit once, 600 ms after the last key", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<ClipInspector />);
    for (let i = 0; i < 3; i++) {
      fireEvent.keyDown(lift(), { key: "ArrowUp" });
      fireEvent.keyUp(lift(), { key: "ArrowUp" });
      await act(() => vi.advanceTimersByTimeAsync(400));
    }
    expect(readNow().preview?.patch.grade?.lift?.[0]).toBeCloseTo(0.045, 10);
    expect(applied).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(250));
    vi.useRealTimers();
    await landed();
    expect(applied).toHaveLength(1);
    expect((applied[0][0] as { grade: Grade }).grade.lift![0]).toBeCloseTo(0.045, 10);
  });

  it("the LUT dialog starts in the project's LUTs folder, and a new LUT lands at full strength", async () => {
    merge({ tl: base({ grade: { lut: "/home/ana/Trip/LUTs/old.cube", lut_mix: 0.4, hue: 10 } }) });
    const asked: ChooserRequest[] = [];
    const off = setChooser(async (r) => {
      asked.push(r);
      return ["/home/ana/Trip/LUTs/look.cube"];
    });
    render(<ClipInspector />);
    fireEvent.click(screen.getByRole("button", { name: "Another LUT…" }));
    await landed();
    off();
    expect(asked[0]).toMatchObject({ title: "Load a LUT", defaultPath: "/home/ana/Trip/LUTs", filters: [{ name: "LUTs", extensions: ["cube", "3dl"], kind: "lut" }] });
    expect(applied).toEqual([[{ op: "set", clip: "a", grade: { lut: "/home/ana/Trip/LUTs/look.cube", lut_mix: 1, hue: 10 } }]]);
  });

  it("a LUT dialog closed without a choice changes nothing", async () => {
    const off = setChooser(async () => null);
    render(<ClipInspector />);
    fireEvent.click(screen.getByRole("button", { name: "Load a LUT…" }));
    await landed();
    off();
    expect(applied).toEqual([]);
  });
});

describe("the Color section", () => {
  it("a slider previews over the stored grade and lands the five primaries; Reset leaves the rest", async () => {
    merge({ tl: base({ grade: { exposure: 0.5, hue: 20, lift: [0.1, 0, 0] } }) });
    render(<ClipInspector />);
    const color = screen.getByRole("region", { name: "Color" });
    fireEvent.change(within(color).getByRole("slider", { name: "Contrast" }), { target: { value: "0.2" } });
    expect(readNow().preview?.patch.grade).toEqual({ exposure: 0.5, contrast: 0.2, saturation: 0, temp: 0, tint: 0, hue: 20, lift: [0.1, 0, 0] });
    fireEvent.pointerUp(within(color).getByRole("slider", { name: "Contrast" }));
    await landed();
    fireEvent.click(within(color).getByRole("button", { name: "Reset" }));
    await landed();
    expect(applied).toEqual([
      [{ op: "set", clip: "a", exposure: 0.5, contrast: 0.2, saturation: 0, temp: 0, tint: 0 }],
      [{ op: "set", clip: "a", exposure: 0, contrast: 0, saturation: 0, temp: 0, tint: 0 }],
    ]);
  });
});

describe("versions", () => {
  it("a fresh clip shows one grade; New version makes A and then B", async () => {
    render(<ClipInspector />);
    const versions = screen.getByRole("region", { name: "Versions" });
    expect(within(versions).getByText("One grade")).toBeTruthy();
    fireEvent.click(within(versions).getByRole("button", { name: "New version" }));
    await landed();
    await landed();
    expect(ops).toEqual([
      { name: "grade.version_add", body: { timeline: "t1", by: "you", clip: "a", name: "A" } },
      { name: "grade.version_add", body: { timeline: "t1", by: "you", clip: "a", name: "B" } },
    ]);
  });

  it("a refused version stops before the second name and says why", async () => {
    opAnswer = () => ({ status: "error", error: "the clip already has a version A" });
    render(<ClipInspector />);
    fireEvent.click(screen.getByRole("button", { name: "New version" }));
    await landed();
    await landed();
    expect(ops.map((o) => o.body.name)).toEqual(["A"]);
    expect(currentNotices()[0]).toMatchObject({ title: "The version could not be made", description: "the clip already has a version A" });
  });

  it.each<[string[], string]>([
    [["A", "B"], "C"],
    [["B"], "A"],
    [Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i)), "V27"],
  ])("after %j the next is %s", (taken, next) => {
    expect(nextVersionName(taken)).toBe(next);
  });
});

describe("nodes and the gallery", () => {
  it("Mix of 1 removes the field; a stored 0 shows as 1", () => {
    expect(withMix({ grade: {}, mix: 0.5 }, 1)).toEqual({ grade: {} });
    expect(withMix({ grade: {} }, 0.4)).toEqual({ grade: {}, mix: 0.4 });
    expect(shownMix({ grade: {}, mix: 0 })).toBe(1);
  });

  it("the first node cannot choose its join; removing it keeps the next one's stored mode", async () => {
    merge({ tl: base({ secondaries: [{ grade: {} }, { grade: { exposure: 1 }, mode: "parallel" }] }) });
    render(<ClipInspector />);
    const first = screen.getByRole("group", { name: "Correction 2" });
    expect((within(first).getByRole("combobox", { name: "How it joins the node before" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(first).getByRole("button", { name: "Remove" }));
    await landed();
    expect(applied).toEqual([[{ op: "set", clip: "a", secondaries: [{ grade: { exposure: 1 }, mode: "parallel" }] }]]);
  });

  it("a poly mask offers only its soft edge, opacity, joining and invert", () => {
    merge({ tl: base({ masks: [{ shape: "poly", points: [[0, 0], [1, 0], [1, 1]] }] }) });
    render(<ClipInspector />);
    const mask = screen.getByRole("group", { name: "Shape 1" });
    expect(within(mask).getAllByRole("slider").map((s) => s.closest(".slider")?.querySelector("label")?.textContent)).toEqual(["Soften", "Opacity"]);
  });

  it("an adjustment layer shows a gallery only with stills, without keeping or matching; a still lays on this clip", async () => {
    merge({ tl: base({ src: "", adjustment: true }) });
    const { unmount } = render(<ClipInspector />);
    expect(screen.queryByRole("region", { name: "Gallery" })).toBeNull();
    unmount();
    merge({ project: { stills: [{ id: "st1", name: "Warm", at: 0 }] } });
    render(<ClipInspector />);
    const gallery = screen.getByRole("region", { name: "Gallery" });
    expect(within(gallery).queryByRole("button", { name: "Keep a still" })).toBeNull();
    fireEvent.click(within(gallery).getByTitle("Lay Warm on this clip"));
    await landed();
    expect(ops).toEqual([{ name: "grade.still_apply", body: { timeline: "t1", by: "you", still: "st1", clips: ["a"] } }]);
  });

  it.each<[number | undefined, number | undefined]>([[20, 20], [70, undefined], [undefined, 0]])("a still with the playhead at %s keeps frame %s", (playhead, want) => {
    expect(stillFrame(clip({ at: 0, len: 50 }), playhead)).toBe(want);
  });
});

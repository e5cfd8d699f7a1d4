import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle, landApply } from "../fakes/fake-backend";
import { forgetCatalog } from "../edits/catalog";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { Clip, Source, Timeline } from "../lib/records";
import { clip, layer, source, timeline, title, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { sourceInfoLine } from "../media/source-info";
import { initialView, registerPlayer, setView, viewNow, type Player } from "../view/view";
import { ClipInspector } from "./clip-inspector";
import { fillScale } from "./composite-section";
import { fadesCommand, longestFade } from "./fades-section";
import { addableEffects } from "./effects-section";
import { inspectorSections } from "./section-order";
import { holdCommand, rampLine } from "./speed-section";
import { wordsToWrite } from "./title-section";

// V1: a [0,50) from 10 frames into s1, b [50,100) right after it; A1: its sound; V2: a title.
const base = (clips: Clip[] = []): Timeline =>
  timeline({
    id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio", gain: -3 })],
    clips: [
      clip({ id: "a", track: "V1", src: "s1", at: 0, in: 10, len: 50 }),
      clip({ id: "b", track: "V1", src: "s1", at: 50, in: 60, len: 50 }),
      clip({ id: "as", track: "A1", src: "s1", at: 0, in: 10, len: 50 }),
      clip({ id: "t", track: "V2", src: "", at: 0, len: 48, title: title({ text: "Hi", size: 0.08, y: 0.8, color: "#ffffff" }) }),
      ...clips,
    ],
  });

let backend: ReturnType<typeof fakeBackend>;
let applied: unknown[][];
let checks: () => unknown;
let catalog: () => unknown;
const seek = vi.fn();

function player(): Player {
  return {
    clock: valueSignal(20), playing: false, frames: 100, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined, seek, step: () => undefined,
  };
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  applied = [];
  checks = () => ({ findings: [] });
  catalog = () => ({
    looks: [{ id: "clean", doc: "" }], fonts: [{ id: "anton", doc: "Anton: tall" }], motions: [{ id: "push_in", doc: "" }],
    transitions: [{ id: "dissolve", doc: "" }], fx: ["blur", "fill_blur", "mono", "rgb_split"].map((id) => ({ id, doc: "" })),
    ins: ["fade"], outs: ["fade"], emphases: ["none", "pop"],
  });
  forgetCatalog();
  serve(backend, {
    "POST api/timelines/t1/apply": landApply(applied),
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => checks(),
    "GET api/catalog": () => catalog(),
  });
  merge({ ...initialState(), tl: base(), rev: 1, sources: { s1: source({ id: "s1", name: "Beach", fps: 25, frames: 100, w: 1920, h: 800 }) } });
  setView({ ...initialView(), sel: [] });
  registerPlayer("record", player());
  seek.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});

const shownClip = (id: string) => readNow().shown!.clips.find((c) => c.id === id)!;
const slider = (name: string) => screen.getByRole("slider", { name });
const select = (id: string) => act(() => setView({ sel: [id] }));

describe("sections by kind of clip", () => {
  const tl = base();
  const s1 = source({ id: "s1", media: [] });
  it.each<[string, Clip, string[]]>([
    ["a picture clip", clip({ track: "V1", src: "s1" }), ["fades", "speed", "motion", "effects", "ofx", "composite", "color", "grade", "nodes", "versions", "gallery", "masks", "follow"]],
    ["a sound clip", clip({ track: "A1", src: "s1" }), ["gain", "sound", "soundPlugins", "fades"]],
    ["a title", clip({ track: "V2", title: title() }), ["title", "style", "letters", "fades", "motion", "effects", "composite", "masks", "follow"]],
    ["an adjustment layer", clip({ track: "V2", adjustment: true }), ["fades", "motion", "effects", "composite", "color", "grade", "nodes", "versions", "gallery", "masks", "follow"]],
    ["a motion graphic", clip({ track: "V2", motion: { name: "Lower third" } }), ["motionGraphic", "fades", "motion", "effects", "ofx", "composite", "follow"]],
  ])("%s", (_, c, want) => {
    expect(inspectorSections(tl, c, s1)).toEqual(want);
  });

  it("a source with two media versions offers the Version section, never on sound", () => {
    const two = source({ id: "s1", media: [
      { key: "p", kind: "plate", label: "Plate", v: 1, url: "" },
      { key: "c3", kind: "comp", label: "Comp", v: 3, url: "" },
    ] });
    expect(inspectorSections(tl, clip({ track: "V1", src: "s1" }), two)).toEqual(["version", "fades", "speed", "motion", "effects", "ofx", "composite", "color", "grade", "nodes", "versions", "gallery", "masks", "follow"]);
    expect(inspectorSections(tl, clip({ track: "A1", src: "s1" }), two)).toEqual(["gain", "sound", "soundPlugins", "fades"]);
  });
});

describe("the inspector's header and rows", () => {
  const shown = (dd: Element | null | undefined) => dd?.querySelector("input")?.value ?? dd?.textContent;
  const rows = () => Object.fromEntries([...document.querySelectorAll("dt")].map((dt) => [dt.textContent, shown(dt.nextElementSibling)]));

  it("shows the clip's time rows and its handles in source frames", () => {
    setView({ sel: ["a", "as"] });
    render(<ClipInspector />);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Beach");
    expect(screen.getByText(sourceInfoLine(readNow().sources.s1))).toBeTruthy();
    expect(screen.getByText("and 1 linked clip")).toBeTruthy();
    expect(rows()).toEqual({
      Track: "V1", Start: "00:00:00:00", End: "00:00:02:00", Duration: "00:00:02:00",
      "Source in": "00:00:00:10", "Source out": "00:00:02:10", Handles: "10 / 40 fr",
    });
  });

  it.each<[string, string, unknown[] | string]>([
    ["Start", "00:00:04:00", [{ op: "move", clip: "a", at: 100 }]],
    ["End", "00:00:03:00", [{ op: "trim", clip: "a", edge: "tail", delta: 25, ripple: false }]],
    ["Duration", "100", [{ op: "trim", clip: "a", edge: "tail", delta: -25, ripple: false }]],
    ["Source in", "0:20", [{ op: "slip", clip: "a", delta: 10 }]],
    ["Source out", "00:00:01:10", [{ op: "trim", clip: "a", edge: "tail", delta: -25, ripple: false }]],
    ["Duration", "2s", "“2s” is not a time code. Type it as HH:MM:SS:FF."],
    ["Duration", "00:00:01:25", "The frames run up to 24 at this rate."],
    ["Duration", "00:00:00:00", "A clip lasts at least one frame."],
    ["End", "00:00:00:00", "A clip lasts at least one frame."],
  ])("%s typed as %j makes %j", async (row, typed, want) => {
    setView({ sel: ["a"] });
    render(<ClipInspector />);
    const field = screen.getByRole("textbox", { name: row }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key: "Enter" });
    // Leaving the field after Enter sends nothing more.
    fireEvent.blur(field);
    await act(settle);
    if (typeof want === "string") {
      expect(screen.getByRole("alert").textContent).toBe(want);
      expect(field.getAttribute("aria-invalid")).toBe("true");
      expect(applied).toEqual([]);
    } else {
      expect(applied).toEqual([want]);
      expect(screen.queryByRole("alert")).toBeNull();
    }
  });

  it("Escape puts the clip's time back and a field left unchanged sends nothing", async () => {
    setView({ sel: ["a"] });
    render(<ClipInspector />);
    const field = screen.getByRole("textbox", { name: "Start" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "nonsense" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(field.value).toBe("00:00:00:00");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.blur(field);
    await act(settle);
    expect(applied).toEqual([]);
  });

  it.each([
    ["a missing source shows its id and no handles", {}, "s1", "—"],
    ["a still says so", { s1: source({ id: "s1", name: "Card", still: true }) }, "Card", "Still"],
  ])("%s", (_, sources, heading, handles) => {
    merge({ sources });
    setView({ sel: ["a"] });
    render(<ClipInspector />);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe(heading);
    expect(rows().Handles).toBe(handles);
    // The source's line shows only with its source.
    const s1 = (sources as Record<string, Source>).s1;
    if (s1) expect(screen.getByText(sourceInfoLine(s1), { selector: "p" })).toBeTruthy();
    else expect(screen.queryByText(/^(Clip|Still|Sound)\b/, { selector: "p" })).toBeNull();
  });

  it("a title has no source rows, Speed or Version; the catalog's sections come with the catalog", async () => {
    setView({ sel: ["t"] });
    render(<ClipInspector />);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Title");
    expect(rows()["Source in"]).toBeUndefined();
    const sections = screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));
    expect(sections).toEqual(["Words", "Letters", "Fades", "Composite", "Masks", "Follow"]);
    await act(settle);
    await act(settle);
    const withCatalog = screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));
    expect(withCatalog).toEqual(["Words", "Style", "Letters", "Fades", "Motion", "Effects", "Composite", "Masks", "Follow"]);
  });

  it.each([["nothing selected", []], ["a selected id no longer on the timeline", ["gone"]]])("%s shows the timeline's information", async (_, sel) => {
    setView({ sel });
    render(<ClipInspector />);
    await act(settle);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Cut");
    expect(screen.getByRole("slider", { name: "A1" })).toBeTruthy();
  });
});

describe("working values", () => {
  it("a drag previews each step and lands as one command of the values it ended on", async () => {
    await select("a");
    render(<ClipInspector />);
    const opacity = slider("Opacity");
    for (const v of ["0.8", "0.6", "0.5"]) fireEvent.change(opacity, { target: { value: v } });
    expect(shownClip("a").layer?.opacity).toBe(0.5);
    expect(applied).toEqual([]);
    fireEvent.pointerUp(opacity);
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "a", opacity: 0.5, scale: 1, pos_x: 0, pos_y: 0, crop_l: 0, crop_r: 0, crop_t: 0, crop_b: 0, radius: 0 }]]);
    expect(readNow().preview).toBeUndefined();
  });

  it("a drag that comes back to the stored value sends nothing and drops the preview", async () => {
    await select("a");
    render(<ClipInspector />);
    const opacity = slider("Opacity");
    fireEvent.change(opacity, { target: { value: "0.4" } });
    fireEvent.change(opacity, { target: { value: "1" } });
    fireEvent.pointerUp(opacity);
    await act(settle);
    expect(applied).toEqual([]);
    expect(readNow().preview).toBeUndefined();
  });

  it("a release with nothing moved sends nothing", async () => {
    await select("a");
    render(<ClipInspector />);
    fireEvent.pointerUp(slider("Zoom"));
    fireEvent.keyUp(slider("Zoom"), { key: "Tab" });
    await act(settle);
    expect(applied).toEqual([]);
  });

  it("arrow keys on a slider commit once, 600 ms after the last key", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await select("a");
    render(<ClipInspector />);
    const zoom = slider("Zoom");
    for (const v of ["1.01", "1.02", "1.03"]) {
      fireEvent.change(zoom, { target: { value: v } });
      fireEvent.keyUp(zoom, { key: "ArrowRight" });
      await act(() => vi.advanceTimersByTimeAsync(400));
    }
    expect(applied).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(250));
    vi.useRealTimers();
    await act(settle);
    await act(settle);
    expect(applied).toHaveLength(1);
    expect(applied[0]).toEqual([expect.objectContaining({ op: "set", clip: "a", scale: 1.03 })]);
  });

  it("a key commit still pending lands on its own clip when the selection moves on", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await select("a");
    render(<ClipInspector />);
    fireEvent.change(slider("Fade in"), { target: { value: "5" } });
    fireEvent.keyUp(slider("Fade in"), { key: "ArrowRight" });
    await select("b");
    vi.useRealTimers();
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "a", fade_in: 5, fade_out: 0 }]]);
  });

  it("an undo or another window's edit replaces the working values", async () => {
    await select("a");
    render(<ClipInspector />);
    fireEvent.change(slider("Opacity"), { target: { value: "0.3" } });
    const changed = base().clips.map((c) => (c.id === "a" ? { ...c, layer: layer({ opacity: 0.7 }) } : c));
    act(() => merge({ tl: { ...base(), clips: changed } }));
    expect((slider("Opacity") as HTMLInputElement).value).toBe("0.7");
    fireEvent.pointerUp(slider("Opacity"));
    await act(settle);
    expect(applied).toEqual([]);
  });
});

describe("fades", () => {
  it.each<[string, { fade_in: number; fade_out: number; dissolve: number }, unknown]>([
    ["a fade in that overlaps the fade out is cut to what is left", { fade_in: 40, fade_out: 20, dissolve: 0 }, { op: "set", clip: "c", fade_in: 28, fade_out: 20 }],
    ["only the dissolve changed sends it alone", { fade_in: 0, fade_out: 0, dissolve: 12 }, { op: "set", clip: "c", dissolve: 12 }],
  ])("%s", (_, values, want) => {
    expect(fadesCommand({ id: "c", len: 48 }, values, { fade_in: 0, fade_out: 0, dissolve: 0 })).toEqual(want);
  });

  it.each([[48, 48], [15000, 125], [0, 1]])("a %d-frame clip at 25 fps fades up to %d frames", (len, most) => {
    expect(longestFade(len, 25)).toBe(most);
  });

  it("the clip after a cut gets a dissolve; one on a sound track a cross fade", async () => {
    const tl = base([clip({ id: "bs", track: "A1", src: "s1", at: 50, in: 60, len: 50 })]);
    merge({ tl });
    await select("b");
    const { unmount } = render(<ClipInspector />);
    expect(screen.getByRole("region", { name: "Fades and dissolve" })).toBeTruthy();
    unmount();
    await select("bs");
    render(<ClipInspector />);
    expect(screen.getByRole("slider", { name: "Cross fade" })).toBeTruthy();
  });
});

describe("composite", () => {
  it("a 1920×800 source on a 1920×1080 frame fills at 1.35; Fill goes once applied", async () => {
    expect(fillScale({ w: 1920, h: 1080 }, source({ w: 1920, h: 800 }))).toBeCloseTo(1.35, 10);
    await select("a");
    const { unmount } = render(<ClipInspector />);
    fireEvent.click(screen.getByRole("button", { name: "Fill" }));
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "a", scale: 1.35, pos_x: 0, pos_y: 0 }]]);
    unmount();
    const filled = base().clips.map((c) => (c.id === "a" ? { ...c, layer: layer({ scale: 1.35 }) } : c));
    merge({ tl: { ...base(), clips: filled } });
    render(<ClipInspector />);
    expect(screen.queryByRole("button", { name: "Fill" })).toBeNull();
  });

  it("a clip with keyed zoom never offers Fill", async () => {
    const keyed = base().clips.map((c) => (c.id === "a" ? { ...c, anim: { scale: [{ f: 0, v: 1 }, { f: 10, v: 2 }] } } : c));
    merge({ tl: { ...base(), clips: keyed } });
    await select("a");
    render(<ClipInspector />);
    expect(screen.queryByRole("button", { name: "Fill" })).toBeNull();
  });
});

describe("speed and holds", () => {
  const c = clip({ id: "c", at: 100, len: 48 });
  it.each<[string, "last" | "playhead" | "from" | "insert", number, number, unknown]>([
    ["freeze on the last frame of a 48-frame clip", "last", 0, 25, { op: "set", clip: "c", freeze: true, hold_at: 47 }],
    ["freeze on the playhead frame", "playhead", 110, 25, { op: "set", clip: "c", freeze: true, hold_at: 10 }],
    ["hold from the playhead", "from", 147, 25, { op: "hold", clip: "c", at: 147 }],
    ["a 1 s hold on a 23.976 timeline is 24 frames", "insert", 120, 23.976, { op: "hold", clip: "c", at: 120, len: 24 }],
    ["a playhead at the clip's end is off it", "playhead", 148, 25, undefined],
    ["a playhead before it too", "from", 99, 25, undefined],
  ])("%s", (_, item, at, rate, want) => {
    expect(holdCommand(item, c, at, rate)).toEqual(want);
  });

  it("a reversed clip shows its magnitude and keeps its sign when moved", async () => {
    merge({ tl: base([clip({ id: "r", track: "V2", src: "s1", at: 60, len: 20, speed: -1.5 })]) });
    await select("r");
    render(<ClipInspector />);
    expect(screen.getByText("150%")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reverse" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.change(slider("Speed"), { target: { value: "2" } });
    expect(shownClip("r").speed).toBe(-2);
    fireEvent.pointerUp(slider("Speed"));
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "r", speed: -2 }]]);
  });

  it("a ramp hides the slider and tells its keys", () => {
    const ramp = clip({ anim: { speed: [{ f: 0, v: 0.5 }, { f: 10, v: 1 }, { f: 20, v: 2 }] } });
    expect(rampLine(ramp)).toBe("Ramp, 3 keys: 50% to 200%");
  });
});

describe("title words", () => {
  it.each([["  ", undefined], ["Hi", undefined], [" Hello ", "Hello"]])("%j typed over Hi writes %j", (typed, want) => {
    expect(wordsToWrite(typed, "Hi")).toBe(want);
  });
});

describe("timeline checks", () => {
  it("a finding naming two clips moves the playhead and selects nothing", async () => {
    checks = () => ({ findings: [{ at: 50, msg: "a flash frame", clip: "a:b" }, { at: 10, msg: "a gap on V1", clip: "b" }] });
    render(<ClipInspector />);
    await act(settle);
    await act(settle);
    const list = within(screen.getByRole("region", { name: "Checks" }));
    fireEvent.click(list.getByRole("button", { name: /flash frame/ }));
    expect(seek).toHaveBeenLastCalledWith(50);
    expect(viewNow().sel).toEqual([]);
    fireEvent.click(list.getByRole("button", { name: /a gap/ }));
    expect(viewNow().sel).toEqual(["b"]);
  });

  it("checks that could not be read hide the findings without a word", async () => {
    checks = () => ({ findings: [{ at: 10, msg: "a gap on V1", clip: "b" }] });
    render(<ClipInspector />);
    await act(settle);
    await act(settle);
    const region = screen.getByRole("region", { name: "Checks" });
    within(region).getByRole("button", { name: /a gap/ });
    checks = () => new Reply(500, { error: "disk gone" });
    act(() => merge({ rev: readNow().rev + 1 }));
    await act(settle);
    await act(settle);
    expect(within(region).queryByRole("button", { name: /a gap/ })).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("effects", () => {
  it.each<[string, Clip, string[]]>([
    ["an effect already on the clip is not offered again", clip({ fx: [{ kind: "mono", amount: 1 }] }), ["blur", "fill_blur", "rgb_split"]],
    ["a title never offers fill blur", clip({ title: title() }), ["blur", "mono", "rgb_split"]],
  ])("%s", (_, c, want) => {
    expect(addableEffects(c, ["blur", "fill_blur", "mono", "rgb_split"])).toEqual(want);
  });

  it("an amount dragged lands once; Remove writes the working list without it at once", async () => {
    merge({ tl: base([clip({ id: "e", track: "V2", src: "s1", at: 60, len: 20, fx: [{ kind: "rgb_split", amount: 0.5 }, { kind: "mono", amount: 1 }] })]) });
    await select("e");
    render(<ClipInspector />);
    await act(settle);
    await act(settle);
    const amount = slider("RGB split");
    fireEvent.change(amount, { target: { value: "0.3" } });
    fireEvent.change(amount, { target: { value: "0.2" } });
    expect(shownClip("e").fx?.[0].amount).toBe(0.2);
    fireEvent.pointerUp(amount);
    await act(settle);
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Remove Mono" }));
    await act(settle);
    await act(settle);
    expect(applied).toEqual([
      [{ op: "set", clip: "e", fx: [{ kind: "rgb_split", amount: 0.2 }, { kind: "mono", amount: 1 }] }],
      [{ op: "set", clip: "e", fx: [{ kind: "rgb_split", amount: 0.2 }] }],
    ]);
  });

  it("without the catalog Motion and Effects are absent", async () => {
    catalog = () => new Reply(500, { error: "no" });
    await select("a");
    render(<ClipInspector />);
    await act(settle);
    await act(settle);
    expect(screen.queryByRole("region", { name: "Effects" })).toBeNull();
    expect(screen.queryByRole("region", { name: "Motion" })).toBeNull();
    expect(screen.getByRole("region", { name: "Composite" })).toBeTruthy();
  });
});

describe("a section that goes mid-gesture", () => {
  it("writes what it was showing and leaves no preview behind", async () => {
    await select("a");
    render(<ClipInspector />);
    fireEvent.change(slider("Opacity"), { target: { value: "0.25" } });
    await select("b");
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[expect.objectContaining({ op: "set", clip: "a", opacity: 0.25 })]]);
    expect(readNow().preview).toBeUndefined();
  });
});

describe("written on leaving or on release", () => {
  it("a title's typed words preview, and land trimmed when the field is left; Escape puts them back", async () => {
    await select("t");
    render(<ClipInspector />);
    const words = screen.getByRole("textbox", { name: "The title’s words" });
    fireEvent.change(words, { target: { value: " Hello " } });
    expect(shownClip("t").title?.text).toBe(" Hello ");
    fireEvent.blur(words);
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "t", text: "Hello" }]]);
    expect(readNow().preview).toBeUndefined();
    fireEvent.change(words, { target: { value: "Gone" } });
    fireEvent.keyDown(words, { key: "Escape" });
    fireEvent.blur(words);
    await act(settle);
    expect((words as HTMLTextAreaElement).value).toBe("Hi");
    expect(applied).toHaveLength(1);
  });

  it("a sound track's gain is sent once it moved, and not again for a bare release", async () => {
    render(<ClipInspector />);
    await act(settle);
    const dial = slider("A1");
    expect(screen.getByText("-3.0 dB")).toBeTruthy();
    fireEvent.change(dial, { target: { value: "-6" } });
    fireEvent.pointerUp(dial);
    fireEvent.pointerUp(dial);
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "track_set", track: "A1", gain: -6 }]]);
  });
});

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { choose, press } from "../fakes/pick";
import { initialState, merge, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import type { Clip, Timeline } from "../lib/records";
import { clip, source, timeline, track } from "../lib/records.fixture";
import { initialView, setView } from "../view/view";
import { ClipInspector } from "./clip-inspector";
import { forgetPluginLists, normalPlugin } from "./plugin-list";
import { choicePlace, PluginsSection } from "./plugins-section";

const blur = {
  id: "org.blur", name: "Soft blur", group: "Filter", version: "1.0", file: "/ofx/blur.ofx.bundle",
  params: [
    { name: "radius", label: "Radius", kind: "number", default: 0.5, min: [0], max: [10] },
    { name: "steps", label: "Steps", kind: "int" },
    { name: "mode", label: "Mode", kind: "choice", default: 0, choices: ["Box", "Gauss", "Lens"] },
    { name: "tint", label: "Tint", kind: "rgb", default: [1, 1, 1], min: [0, 0, 0], max: [2, 2, 4] },
    { name: "keep", label: "Keep alpha", kind: "bool", default: true },
    { name: "note", label: "Note", kind: "text", default: "" },
  ],
};
const pictureList = [
  blur,
  { id: "org.glow", name: "Glow", group: "", params: [] },
  { id: "org.broken", name: "Broken", group: "Filter", error: "the plug-in did not load" },
  { id: "org.plain", name: "", group: "Stylize", params: [] },
];
const soundList = [
  {
    id: "v.ladder", name: "Ladder", vendor: "Acme", group: "Fx|Filter", format: "vst3", latency: 0,
    params: [{ name: "cutoff", label: "Cutoff", kind: "number", units: "Hz", default: 1000, min: 20, max: 20000 }],
  },
];

const base = (v: Partial<Clip> = {}, a: Partial<Clip> = {}): Timeline =>
  timeline({
    id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "A1", kind: "audio" })],
    clips: [clip({ id: "v", track: "V1", src: "s1", len: 50, ...v }), clip({ id: "as", track: "A1", src: "s1", len: 50, ...a })],
  });

let ops: Array<{ name: string; body: Json }>;
let lists: Record<string, () => unknown>;
let opAnswer: (name: string, body: Json) => unknown;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  ops = [];
  lists = {
    "effect.plugins": () => ({ status: "ok", result: { plugins: pictureList } }),
    "audio.plugins": () => ({ status: "ok", result: { plugins: soundList } }),
  };
  opAnswer = () => ({ status: "ok", result: {} });
  forgetPluginLists();
  serve(backend, {
    "POST api/ops/": (call: Call) => {
      const name = decodeURIComponent(call.url.slice("api/ops/".length));
      ops.push({ name, body: call.body as Json });
      return lists[name] ? lists[name]() : opAnswer(name, call.body as Json);
    },
  });
  setView({ ...initialView(), sel: ["v"] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

const landed = async () => {
  await act(settle);
  await act(settle);
};
const edits = () => ops.filter((o) => !o.name.endsWith(".plugins"));
const readout = (slider: HTMLElement) => slider.parentElement!.querySelector("output")!.textContent;

async function show(v: Partial<Clip> = {}, a: Partial<Clip> = {}) {
  merge({ ...initialState(), tl: base(v, a), rev: 1, project: {}, sources: { s1: source({ id: "s1", name: "Beach", fps: 25, frames: 100 }) } });
  render(<ClipInspector />);
  await landed();
  return screen.queryByRole("region", { name: "Plug-ins" });
}

async function addMenu(): Promise<HTMLElement[]> {
  press(screen.getByRole("button", { name: "Add a plug-in" }));
  return screen.findAllByRole("menuitem");
}

describe("the plug-in list", () => {
  it("a sound plug-in takes its maker as group, its units into the label and its bounds as lists", () => {
    const raw = { id: "x", name: "X", vendor: "", group: "Fx", params: [
      { name: "cutoff", label: "Cutoff", kind: "number", units: "Hz", min: 20, max: 20000 },
      { name: "q", label: "", kind: "number", units: "dB" },
    ] };
    expect(normalPlugin(raw, true)).toEqual({ id: "x", name: "X", group: "Fx", error: undefined, params: [
      { name: "cutoff", label: "Cutoff (Hz)", kind: "number", default: undefined, min: [20], max: [20000], choices: undefined },
      { name: "q", label: "q (dB)", kind: "number", default: undefined, min: undefined, max: undefined, choices: undefined },
    ] });
    expect(normalPlugin({ ...raw, vendor: "Acme" }, true).group).toBe("Acme");
  });

  it("is asked once for the page and kind, only while a project is open", async () => {
    merge({ ...initialState(), tl: base({ ofx: [{ plugin: "org.blur" }] }), rev: 1, sources: {} });
    render(<ClipInspector />);
    await landed();
    expect(ops).toEqual([]);
    expect(screen.queryByRole("region", { name: "Plug-ins" })).toBeNull();
    await act(async () => merge({ project: {} }));
    await landed();
    cleanup();
    render(<ClipInspector />);
    await landed();
    expect(ops).toEqual([{ name: "effect.plugins", body: {} }]);
    expect(screen.getByRole("region", { name: "Plug-ins" })).toBeTruthy();
  });

  it("the section stays away while the machine has none and the clip carries none", async () => {
    lists["effect.plugins"] = () => ({ status: "ok", result: { plugins: [] } });
    expect(await show()).toBeNull();
  });

  it("a failed read leaves the clip's own entries, each not on this machine, still with On and Remove", async () => {
    lists["effect.plugins"] = () => new Reply(500, { error: "the host fell over" });
    const section = (await show({ ofx: [{ plugin: "org.blur", params: { radius: 3 } }] }))!;
    const card = within(section).getByRole("group", { name: "org.blur" });
    expect(within(card).getByText("Not on this machine: install it to render this clip")).toBeTruthy();
    expect(within(card).queryAllByRole("slider")).toEqual([]);
    fireEvent.click(within(card).getByRole("button", { name: "On" }));
    fireEvent.click(within(card).getByRole("button", { name: "Remove" }));
    await landed();
    expect(edits()).toEqual([
      { name: "effect.ofx", body: { timeline: "t1", by: "you", clip: "v", plugin: "org.blur", off: true } },
      { name: "effect.ofx", body: { timeline: "t1", by: "you", clip: "v", plugin: "org.blur", remove: true } },
    ]);
    expect((screen.getByRole("button", { name: "Add a plug-in" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("a plug-in card", () => {
  it("shows the kinds' controls at the pending, the clip's or the default value", async () => {
    const section = (await show({ ofx: [{ plugin: "org.blur", params: { radius: 2, mode: "Lens", tint: 0.5 } }] }))!;
    const card = within(section).getByRole("group", { name: "Soft blur" });
    const sliders = within(card).getAllByRole("slider");
    const facts = sliders.map((s) => [s.parentElement!.querySelector("label")!.textContent, readout(s), s.getAttribute("min"), s.getAttribute("max"), s.getAttribute("step")]);
    expect(facts).toEqual([
      ["Radius", "2.00", "0", "10", "0.05"],
      ["Steps", "0", "0", "100", "1"],
      ["Tint R", "0.00", "0", "2", "0.01"],
      ["Tint G", "0.00", "0", "2", "0.01"],
      ["Tint B", "0.00", "0", "4", "0.02"],
    ]);
    expect(within(card).getByRole("combobox", { name: "Mode" }).querySelector(".select-value")!.textContent).toBe("Lens");
    expect(within(card).getByRole("button", { name: "Keep alpha" }).getAttribute("aria-pressed")).toBe("true");
    expect(within(card).queryByText("Note")).toBeNull();
  });

  it.each<[unknown, number]>([["Lens", 2], ["lens", 0], [1, 1], [1.7, 1], [5, 0], [undefined, 0]])("a choice stored as %j shows at place %d", (value, place) => {
    expect(choicePlace(value, ["Box", "Gauss", "Lens"])).toBe(place);
  });

  it("an entry that is off is dimmed; a listed one with an error says it", async () => {
    const section = (await show({ ofx: [{ plugin: "org.glow", off: true }, { plugin: "org.broken" }] }))!;
    const glow = within(section).getByRole("group", { name: "Glow" });
    expect(glow.className).toMatch(/offCard/);
    expect(within(glow).getByRole("button", { name: "On" }).getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(within(glow).getByRole("button", { name: "On" }));
    const broken = within(section).getByRole("group", { name: "Broken" });
    expect(broken.className).not.toMatch(/offCard/);
    expect(within(broken).getByText("the plug-in did not load")).toBeTruthy();
    await landed();
    expect(edits().map((o) => o.body.off)).toEqual([false]);
  });

  it("choosing the third choice sends 2 and a toggle sends false, both at once", async () => {
    await show({ ofx: [{ plugin: "org.blur" }] });
    await choose("Mode", "Lens");
    fireEvent.click(screen.getByRole("button", { name: "Keep alpha" }));
    await landed();
    expect(edits().map((o) => o.body.params)).toEqual([{ mode: 2 }, { keep: false }]);
  });
});

describe("held slider values", () => {
  it("are sent once on a release inside the section, per plug-in, the vector whole", async () => {
    const section = (await show({ ofx: [{ plugin: "org.blur", params: { radius: 2, tint: [1, 1, 1] } }, { plugin: "org.glow" }] }))!;
    fireEvent.change(within(section).getByRole("slider", { name: "Radius" }), { target: { value: "4" } });
    fireEvent.change(within(section).getByRole("slider", { name: "Tint G" }), { target: { value: "0.5" } });
    expect(readout(within(section).getByRole("slider", { name: "Radius" }))).toBe("4.00");
    await landed();
    expect(edits()).toEqual([]);
    fireEvent.pointerUp(within(section).getByRole("heading", { name: "Plug-ins" }));
    fireEvent.pointerUp(section);
    await landed();
    expect(edits()).toEqual([
      { name: "effect.ofx", body: { timeline: "t1", by: "you", clip: "v", plugin: "org.blur", params: { radius: 4, tint: [1, 0.5, 1] } } },
    ]);
    fireEvent.pointerUp(section);
    await landed();
    expect(edits()).toHaveLength(1);
  });

  it("survive a refused post and go again with the next release", async () => {
    opAnswer = () => ({ status: "error", error: "Soft blur's radius is 0 to 10" });
    const section = (await show({ ofx: [{ plugin: "org.blur" }] }))!;
    fireEvent.change(within(section).getByRole("slider", { name: "Steps" }), { target: { value: "7" } });
    fireEvent.pointerUp(section);
    await landed();
    expect(currentNotices()[0]).toMatchObject({ title: "The plug-in could not be changed", description: "Soft blur's radius is 0 to 10" });
    opAnswer = () => ({ status: "ok", result: {} });
    fireEvent.pointerUp(section);
    await landed();
    expect(edits().map((o) => o.body.params)).toEqual([{ steps: 7 }, { steps: 7 }]);
  });

  it("are dropped when the clip's chain changes", async () => {
    const section = (await show({ ofx: [{ plugin: "org.blur" }] }))!;
    fireEvent.change(within(section).getByRole("slider", { name: "Radius" }), { target: { value: "9" } });
    await act(async () => merge({ tl: base({ ofx: [{ plugin: "org.blur", params: { radius: 1 } }] }) }));
    const now = screen.getByRole("region", { name: "Plug-ins" });
    expect(readout(within(now).getByRole("slider", { name: "Radius" }))).toBe("1.00");
    fireEvent.pointerUp(now);
    await landed();
    expect(edits()).toEqual([]);
  });
});

describe("adding and taking off", () => {
  it("the menu offers the usable plug-ins not on the clip by group and name, and adds with no params", async () => {
    await show({ ofx: [{ plugin: "org.blur" }] });
    const items = await addMenu();
    expect(items.map((i) => i.textContent)).toEqual(["Glow", "Stylize / org.plain"]);
    press(items[1]);
    await landed();
    expect(edits()).toEqual([{ name: "effect.ofx", body: { timeline: "t1", by: "you", clip: "v", plugin: "org.plain", params: {} } }]);
  });

  it("a refused removal is told with its reason", async () => {
    opAnswer = () => ({ status: "error", error: "v has no OFX effect org.blur" });
    await show({ ofx: [{ plugin: "org.blur" }] });
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await landed();
    expect(currentNotices()[0]).toMatchObject({ title: "The plug-in could not be taken off", description: "v has no OFX effect org.blur" });
  });

  it("a refused addition is told with its reason", async () => {
    opAnswer = () => ({ status: "error", error: "no plug-in org.glow" });
    await show();
    press((await addMenu())[0]);
    await landed();
    expect(currentNotices()[0]).toMatchObject({ title: "The plug-in could not be added", description: "no plug-in org.glow" });
  });
});

describe("sound plug-ins", () => {
  it("a sound clip lists, shows and changes its plug-ins through the sound ops", async () => {
    setView({ ...initialView(), sel: ["as"] });
    const section = (await show({}, { sound_plugins: [{ plugin: "v.ladder", params: { cutoff: 440 } }] }))!;
    expect(ops.map((o) => o.name)).toEqual(["audio.plugins"]);
    const cutoff = within(section).getByRole("slider", { name: "Cutoff (Hz)" });
    expect([readout(cutoff), cutoff.getAttribute("min"), cutoff.getAttribute("max")]).toEqual(["440.00", "20", "20000"]);
    fireEvent.change(cutoff, { target: { value: "1200" } });
    fireEvent.pointerUp(cutoff);
    await landed();
    expect(edits()).toEqual([{ name: "audio.plugin", body: { timeline: "t1", by: "you", clip: "as", plugin: "v.ladder", params: { cutoff: 1200 } } }]);
  });

  it("Acme's plug-in is offered under its maker", async () => {
    setView({ ...initialView(), sel: ["as"] });
    await show();
    expect((await addMenu()).map((i) => i.textContent)).toEqual(["Acme / Ladder"]);
  });
});

describe("Look again", () => {
  it("scans again and every open section of the kind shows the new list", async () => {
    merge({ ...initialState(), tl: base(), rev: 1, project: {} });
    const chained = clip({ id: "v", track: "V1", ofx: [{ plugin: "org.new" }] });
    render(<><PluginsSection clip={chained} sound={false} /><PluginsSection clip={{ ...chained, id: "w" }} sound={false} /></>);
    await landed();
    expect(screen.getAllByRole("group", { name: "org.new" })).toHaveLength(2);
    lists["effect.plugins"] = () => ({ status: "ok", result: { plugins: [{ id: "org.new", name: "Fresh", group: "", params: [] }] } });
    fireEvent.click(screen.getAllByRole("button", { name: "Look again" })[0]);
    await landed();
    expect(ops).toEqual([{ name: "effect.plugins", body: {} }, { name: "effect.plugins", body: { rescan: true } }]);
    expect(screen.getAllByRole("group", { name: "Fresh" })).toHaveLength(2);
  });
});

import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, type Call } from "../fakes/fake-backend";
import { landed } from "../fakes/pick";
import { templateTrack } from "../edits/motion-edits";
import { forgetMotionLibrary, type SavedTemplate } from "../edits/motion-library";
import { languageKey, startLanguage } from "../i18n/language";
import { currentNotices, dismiss } from "../kit/notices";
import { clip, timeline, title, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { initialState, merge, readNow, type Json } from "../state/store";
import { TimelinePanel } from "../timeline/timeline-panel";
import { initialView, registerPlayer, setView, viewNow, type Player } from "../view/view";
import { MotionGraphicsSheet } from "./motion-graphics-sheet";
import { MotionStarters } from "./motion-starters";

const starters = [
  { name: "lower_third", title: "Lower third", about: "A name and a role", duration: 5, inputs: [], tags: [], params: {}, order: [] },
  { name: "counter", title: "Counter", about: "Counts up to a number" },
];
const saved: SavedTemplate[] = [
  { name: "promo", title: "Promo", about: "Three shots and a logo", aspect: "16:9", poster: "counter",
    slots: [{ name: "shot1", type: "media" }, { name: "words", type: "text" }, { name: "shot2", type: "media" }] },
  { name: "reel", title: "", about: "For phones", aspect: "9:16", genre: "Social" },
  { name: "plain", title: "Plain", about: "Nothing else" },
];

let starterList: () => unknown;
let templateList: () => unknown;
let opAnswers: Record<string, () => unknown>;
let ops: Array<{ name: string; body: Json }>;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  forgetMotionLibrary();
  ops = [];
  starterList = () => ({ templates: starters, libraries: [], faces: [] });
  templateList = () => ({ status: "ok", result: { templates: saved } });
  opAnswers = {};
  serve(backend, {
    "GET api/motion/templates": () => starterList(),
    "POST api/ops/": (call: Call) => {
      const name = decodeURIComponent(call.url.slice("api/ops/".length));
      if (name === "template.list") return templateList();
      ops.push({ name, body: call.body as Json });
      return opAnswers[name]?.() ?? { status: "ok", result: {} };
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: readNow().tl, revision: 2 }),
  });
  // Picture clips a (V1 at 50), b (V2 at 10), c (V1 at 10), a title and a motion clip.
  merge({
    ...initialState(), rev: 1,
    tl: timeline({
      id: "t1", fps: 25,
      tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" })],
      clips: [
        clip({ id: "a", track: "V1", src: "sa", at: 50, len: 20 }),
        clip({ id: "b", track: "V2", src: "sb", at: 10, len: 20 }),
        clip({ id: "c", track: "V1", src: "sc", at: 10, len: 20 }),
        clip({ id: "t", track: "V2", at: 0, len: 10, title: title({ text: "Hi" }) }),
        clip({ id: "m", track: "V2", at: 40, len: 10, src: "sm", motion: { name: "old" } }),
      ],
    }),
  });
  setView({ ...initialView(), sel: [] });
  const player: Player = {
    clock: valueSignal(72.6), playing: false, frames: 300, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined, seek: () => undefined, step: () => undefined,
  };
  registerPlayer("record", player);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});


async function openSheet() {
  const onClose = vi.fn();
  render(<MotionGraphicsSheet open onClose={onClose} />);
  await landed();
  return { onClose, sheet: screen.getByRole("dialog", { name: "Motion graphics" }) };
}

const tile = (sheet: HTMLElement, name: string) => within(sheet).getByText(name).closest("button")!;

describe("the motion graphics sheet", () => {
  it("lists the starters with their posters and the saved templates with their pictures and words", async () => {
    const { sheet } = await openSheet();
    const lower = tile(sheet, "Lower third");
    expect(lower.querySelector("img")!.getAttribute("src")).toBe("api/motion/poster?template=lower_third");
    expect(lower.querySelector("img")!.getAttribute("alt")).toBe("");
    expect(within(lower).getByText("A name and a role")).toBeTruthy();
    expect(within(sheet).getByText("Pick clips first to put them in its shots.")).toBeTruthy();
    const [promo, reel, plain] = [tile(sheet, "Promo"), tile(sheet, "reel"), tile(sheet, "Plain")];
    expect(promo.querySelector("img")!.getAttribute("src")).toBe("api/motion/poster?template=counter");
    expect(within(promo).getByText("Three shots and a logo")).toBeTruthy();
    expect([reel.querySelector("img"), within(reel).getByText("Social") !== null]).toEqual([null, true]);
    expect(within(reel).getByText("For phones · 9:16")).toBeTruthy();
    expect(within(plain).getByText("Saved")).toBeTruthy();
  });

  it("shows no Templates section when the project has none or the list failed", async () => {
    templateList = () => ({ status: "ok", result: { templates: [] } });
    const { sheet } = await openSheet();
    expect(within(sheet).getByText("Lower third")).toBeTruthy();
    expect(within(sheet).queryByText("Templates")).toBeNull();
    cleanup();
    templateList = () => new Reply(500, { error: "the templates folder is unreadable" });
    const again = await openSheet();
    expect(within(again.sheet).queryByText("Templates")).toBeNull();
    expect(currentNotices().map((n) => n.title)).toEqual(["That could not be done"]);
  });

  it("a starter becomes a clip at the rounded playhead, selected, and the sheet closes", async () => {
    opAnswers["motion.create"] = () => ({ status: "ok", result: { clip: "m9" } });
    const { sheet, onClose } = await openSheet();
    fireEvent.click(tile(sheet, "Counter"));
    await landed();
    expect(onClose).toHaveBeenCalled();
    expect(ops).toEqual([{ name: "motion.create", body: { timeline: "t1", by: "you", template: "counter", at: 73 } }]);
    expect(viewNow().sel).toEqual(["m9"]);
  });

  it("a template takes the earliest selected picture clips into its media slots and selects what it placed", async () => {
    setView({ sel: ["a", "t", "m", "b", "c"] });
    opAnswers["template.apply"] = () => ({ status: "ok", result: { clips: ["p1", "p2"] } });
    const { sheet, onClose } = await openSheet();
    fireEvent.click(tile(sheet, "Promo"));
    await landed();
    expect(onClose).toHaveBeenCalled();
    expect(ops).toEqual([{ name: "template.apply", body: { timeline: "t1", by: "you", name: "promo", at: 73, values: { shot1: "sc", shot2: "sb" } } }]);
    expect(viewNow().sel).toEqual(["p1", "p2"]);
  });

  it("a template goes on the destination track where it covers nothing there", async () => {
    templateList = () => ({ status: "ok", result: { templates: [{ ...saved[2], fps: 25, places: [{ track: "V1", at: 0, len: 20 }] }] } });
    setView({ v: "V2" });
    const { sheet } = await openSheet();
    fireEvent.click(tile(sheet, "Plain"));
    await landed();
    expect(ops).toEqual([{ name: "template.apply", body: { timeline: "t1", by: "you", name: "plain", at: 73, values: {}, track: "V2" } }]);
  });

  it("a refused template leaves the selection as it was", async () => {
    setView({ sel: ["a"] });
    opAnswers["template.apply"] = () => ({ status: "error", error: "slot shot1: no source \"sa\"" });
    const { sheet } = await openSheet();
    fireEvent.click(tile(sheet, "Promo"));
    await landed();
    expect(ops[0].body.values).toEqual({ shot1: "sa" });
    expect(viewNow().sel).toEqual(["a"]);
    expect(currentNotices()[0].title).toBe("That could not be done");
  });

  it("opens from the timeline's motion graphic button", async () => {
    render(<TimelinePanel />);
    expect(screen.queryByRole("dialog", { name: "Motion graphics" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Motion graphic at the playhead" }));
    await landed();
    expect(within(screen.getByRole("dialog", { name: "Motion graphics" })).getByText("Counter")).toBeTruthy();
  });
});

describe("where a template goes", () => {
  // V1 holds 0 to 100 and V3 50 to 60; the template, made at 50 fps, has a
  // card on its V1 over 0 to 40 and words on its V2 over 60 to 100, so on
  // this 25 fps timeline 0 to 20 and 30 to 50 after `at`.
  const tl = (lock = false) =>
    timeline({
      id: "t1", fps: 25,
      tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video", lock }), track({ id: "V3", kind: "video" }), track({ id: "A1", kind: "audio" })],
      clips: [clip({ id: "a", track: "V1", at: 0, len: 100 }), clip({ id: "b", track: "V3", at: 50, len: 10 })],
    });
  const made: SavedTemplate = {
    name: "two", title: "", about: "", fps: 50,
    places: [{ track: "V1", at: 0, len: 40 }, { track: "V2", at: 60, len: 40 }, { track: "A1", at: 0, len: 100 }],
  };
  it.each<[string, boolean, number, string | null, SavedTemplate, string | undefined]>([
    ["the destination, free", false, 200, "V1", made, "V1"],
    ["past a destination that is taken", false, 0, "V1", made, "V2"],
    ["past the words' track, taken one up", false, 10, "V2", made, "V3"],
    ["past a locked track", true, 200, "V1", made, "V3"],
    ["no destination: from V1 up", false, 200, null, made, "V1"],
    ["a destination that is no video track: from V1 up", false, 0, "A1", made, "V2"],
    ["a template that does not say where its clips go: the op finds room", false, 0, "V1", { ...made, places: undefined }, undefined],
  ])("%s", (_name, lock, at, destination, template, want) => {
    expect(templateTrack(template, tl(lock), at, destination)).toBe(want);
  });
});

describe("the starters grid", () => {
  it("is asked once for the page; a failed list is asked again by the next grid", async () => {
    let asked = 0;
    starterList = () => (++asked === 1 ? new Reply(500, { error: "down" }) : { templates: starters });
    const first = render(<MotionStarters onPick={() => undefined} />);
    await landed();
    expect(first.container.innerHTML).toBe("");
    first.unmount();
    render(<MotionStarters onPick={() => undefined} compact />);
    render(<MotionStarters onPick={() => undefined} />);
    await landed();
    expect(asked).toBe(2);
    const [compactTile] = screen.getAllByText("Counter").map((n) => n.closest("button")!);
    expect(compactTile.getAttribute("data-tip")).toBe("Counts up to a number");
    expect(within(compactTile).queryByText("Counts up to a number")).toBeNull();
  });

  it("says the built-in starters in the page's language, and one it does not know as the backend named it", async () => {
    starterList = () => ({ templates: [{ ...starters[0], name: "lower-third" }, starters[1]] });
    localStorage.setItem(languageKey, JSON.stringify({ language: "ja" }));
    try {
      await startLanguage();
      render(<MotionStarters onPick={() => undefined} />);
      await landed();
      const names = [...document.querySelectorAll("button")].map((b) => [...b.querySelectorAll("span")].map((t) => t.textContent));
      expect(names).toEqual([
        ["ロワーサード", "名前と役割を載せたバーが横から滑り込み、また出ていきます。"],
        ["Counter", "Counts up to a number"],
      ]);
    } finally {
      localStorage.removeItem(languageKey);
      await startLanguage();
    }
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle, landApply } from "../../fakes/fake-backend";
import { initialState, merge } from "../../state/store";
import { currentNotices, dismiss } from "../../kit/notices";
import { clip, effect, source, timeline, title, track } from "../../lib/records.fixture";
import { initialView, registerPlayer, setView, type Player } from "../../view/view";
import { valueSignal } from "../../lib/signal";
import { LiteAddPanel } from "./add-panel";
import { showImportedEvent } from "./add-tabs";

const beach = source({ id: "s1", name: "Beach", fps: 25, frames: 100, poster: "api/sources/s1/poster.jpg" });
const song = source({ id: "s2", name: "Song", fps: 25, frames: 500 });
const tl = timeline({
  id: "t1", name: "Cut", fps: 25, w: 1920, h: 1080,
  tracks: [track({ id: "V1", kind: "video" }), track({ id: "A1", kind: "audio" })],
  clips: [clip({ id: "v", track: "V1", src: "s1", at: 200, len: 50, fx: [effect({ kind: "blur", amount: 0.5 })] })],
});

let applied: unknown[][];
let ops: Array<{ name: string; body: unknown }>;

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  applied = [];
  ops = [];
  serve(backend, {
    "POST api/timelines/t1/apply": landApply(applied),
    "GET api/motion/templates": () => ({ templates: [{ name: "lower-third", title: "Lower third", about: "A name", duration: 4 }] }),
    "POST api/ops/": (call) => {
      ops.push({ name: call.url.slice("api/ops/".length), body: call.body });
      return { status: "ok", result: { clip: "m1" } };
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => ({ findings: [] }),
    "GET api/catalog": () => ({
      looks: [], fonts: [], motions: [], transitions: [], ins: [], outs: [], emphases: [],
      fx: [{ id: "blur", doc: "" }, { id: "glow", doc: "" }, { id: "chroma_key", doc: "" }],
    }),
  });
  merge({ ...initialState(), tl, rev: 1, project: { name: "Holiday", sources: [beach, song] }, sources: { s1: beach, s2: song } });
  setView({ ...initialView(), sel: [] });
  render(<LiteAddPanel />);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});

const selected = () => screen.getByRole("tab", { selected: true }).id;

describe("the Add panel", () => {
  it("shows Adjust when a clip gets picked and keeps it when the pick is cleared", () => {
    expect(selected()).toBe("lite-tab-media");
    act(() => setView({ sel: ["v"] }));
    expect(selected()).toBe("lite-tab-adjust");
    act(() => setView({ sel: [] }));
    expect(selected()).toBe("lite-tab-adjust");
    expect(screen.getByText("Pick a clip on the timeline to change it.")).toBeTruthy();
  });

  it("shows the tab of what was just imported", () => {
    act(() => void window.dispatchEvent(new CustomEvent(showImportedEvent, { detail: ["clip", "sound"] })));
    expect(selected()).toBe("lite-tab-audio");
    act(() => void window.dispatchEvent(new CustomEvent(showImportedEvent, { detail: ["clip", "sound"] })));
    expect(selected()).toBe("lite-tab-media");
  });

  it("moves along the tab row by keys and focuses the tab it lands on", () => {
    fireEvent.keyDown(screen.getByRole("tab", { name: "Media" }), { key: "End" });
    expect(selected()).toBe("lite-tab-adjust");
    expect(document.activeElement?.id).toBe("lite-tab-adjust");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    expect(selected()).toBe("lite-tab-adjust");
  });

  it("a motion starter goes on the text row for its own length, but no further than the next text there", async () => {
    const row = (at: number) => clip({ id: `t${at}`, track: "V2", at, len: 90, title: title() });
    merge({
      tl: timeline({
        id: "t1", fps: 30,
        tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })],
        clips: [clip({ id: "v", track: "V1", src: "s1", at: 0, len: 600 }), row(90), row(400)],
      }),
    });
    fireEvent.click(screen.getByRole("tab", { name: "Text" }));
    fireEvent.click(await screen.findByRole("button", { name: "Lower third" }));
    await settle();
    expect(ops).toEqual([{ name: "motion.create", body: { timeline: "t1", by: "you", template: "lower-third", at: 0, track: "V2", len: 90 } }]);
    registerPlayer("record", { clock: valueSignal(100) } as unknown as Player);
    fireEvent.click(screen.getByRole("button", { name: "Lower third" }));
    await settle();
    expect(ops[1].body).toMatchObject({ at: 180, track: "V2", len: 120 });
  });

  it("lists pictures on Media and sounds on Audio, each card saying where it goes", () => {
    expect(screen.getByTitle("Add Beach to the end")).toBeTruthy();
    expect(screen.queryByTitle(/Song/)).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Audio" }));
    expect(screen.getByTitle("Add Song at the playhead").textContent).toContain("0:20");
  });

  it("offers the effects a tile may put on, none pressed and a click asking for a clip without a target", async () => {
    fireEvent.click(screen.getByRole("tab", { name: "Effects" }));
    await screen.findByRole("button", { name: "Glow" });
    expect(screen.queryByRole("button", { name: "Chroma key" })).toBeNull();
    expect(screen.queryAllByRole("button", { pressed: true })).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Glow" }));
    expect(currentNotices().map((n) => n.title)).toContain("Pick a clip first");
    act(() => setView({ sel: ["v"] }));
    fireEvent.click(screen.getByRole("tab", { name: "Effects" }));
    const blur = await screen.findByRole("button", { name: "Blur" });
    expect(blur.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(blur);
    await act(settle);
    await act(settle);
    expect(applied).toEqual([[{ op: "set", clip: "v", fx: [] }]]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyDown } from "../fakes/pick";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { installKeyRouting } from "../flows/keyboard";
import { currentNotices, dismiss } from "../kit/notices";
import { clip, timeline, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { setProject } from "../state/address";
import { initialState, merge, readNow } from "../state/store";
import { timelineZoom } from "../timeline/zoom-handle";
import { players, setView, viewNow, type Player } from "../view/view";
import { liteNow, setExporting, setLiteChat } from "./lite-store";

let backend: ReturnType<typeof fakeBackend>;
let stop: () => void;
let player: Player & { calls: string[] };

function fakePlayer(): Player & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    clock: valueSignal(40),
    playing: false,
    frames: 120,
    second: 25,
    play: () => calls.push("play"),
    stop: () => calls.push("stop"),
    toggle: () => calls.push("toggle"),
    shuttle: (d) => calls.push(`shuttle ${d}`),
    seek: (f) => calls.push(`seek ${f}`),
    step: (f) => calls.push(`step ${f}`),
  };
}

const cut = timeline({ id: "t1", tracks: [track({ id: "V1", kind: "video" })], clips: [clip({ id: "c1", track: "V1", at: 0, len: 50 })] });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  serve(backend, { "POST api/timelines/t1/": () => ({ status: "ok" }) });
  setProject("p1");
  merge({ ...initialState(), app: { mode: "lite" }, tl: cut, rev: 1 });
  setView({ sel: [], snap: true, active: "record" });
  player = fakePlayer();
  players.record = player;
  setExporting(false);
  stop = installKeyRouting(() => false);
});
afterEach(() => {
  stop();
  players.record = undefined;
  for (const notice of currentNotices()) dismiss(notice.id);
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

const sent = () => backend.calls.map((c) => `${c.method} ${c.url}`);
const titles = () => currentNotices().map((n) => n.title);

describe("the player's keys in Lite", () => {
  it.each<[string, KeyboardEventInit, string[], boolean]>([
    ["Space plays or pauses", { key: " ", code: "Space" }, ["toggle"], true],
    ["J shuttles back", { key: "J", code: "KeyJ", shiftKey: true }, ["shuttle -1"], false],
    ["K stops", { key: "k", code: "KeyK" }, ["stop"], false],
    ["L shuttles forward", { key: "l", code: "KeyL" }, ["shuttle 1"], false],
    ["Left steps one frame back", { key: "ArrowLeft" }, ["step -1"], true],
    ["Shift+Right steps one second", { key: "ArrowRight", shiftKey: true }, ["step 25"], true],
    ["Home stops at the start", { key: "Home" }, ["stop", "seek 0"], true],
    ["End stops at the last frame", { key: "End" }, ["stop", "seek 119"], true],
    ["Alt with a letter is not Lite's", { key: "l", code: "KeyL", altKey: true }, [], false],
  ])("%s", (_name, init, calls, prevented) => {
    const event = keyDown(init);
    expect(player.calls).toEqual(calls);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it("a key typed in a field or under a sheet stays there, and the Pro keys do nothing", () => {
    document.body.innerHTML = `<input>`;
    keyDown({ key: " ", code: "Space" }, document.querySelector("input")!);
    document.body.innerHTML = `<div role="dialog" data-open aria-modal="true"></div>`;
    keyDown({ key: " ", code: "Space" });
    document.body.innerHTML = "";
    keyDown({ key: "i", code: "KeyI" });
    keyDown({ key: "Digit8", code: "Digit8", shiftKey: true });
    expect(player.calls).toEqual([]);
    expect(viewNow().recIn).toBeUndefined();
    expect(viewNow().page).not.toBe("deliver");
  });
});

describe("the edit keys in Lite", () => {
  it("Delete removes the selection with the V1 ripple, Escape empties it, N flips snapping", async () => {
    serve(backend, {
      "POST api/timelines/t1/apply": () => ({ status: "ok", timeline: cut, revision: 2 }),
    });
    setView({ sel: ["c1"] });
    expect(keyDown({ key: "Delete" }).defaultPrevented).toBe(true);
    await backend.requests(2);
    expect((backend.calls[1].body as { ops: unknown }).ops).toEqual([{ op: "delete", clips: ["c1"], ripple: true }]);
    setView({ sel: ["c1"], edge: { clip: "c1", side: "head" } });
    keyDown({ key: "Escape" });
    expect(viewNow()).toMatchObject({ sel: [], edge: undefined });
    keyDown({ key: "n" });
    expect(viewNow().snap).toBe(false);
  });

  it("M adds a numbered marker and Shift+M a yellow one for the agent", async () => {
    keyDown({ key: "m" });
    keyDown({ key: "M", shiftKey: true });
    await backend.requests(2);
    const ops = backend.calls.map((c) => (c.body as { ops: unknown[] }).ops[0]);
    expect(ops).toEqual([
      expect.objectContaining({ op: "marker", name: "Marker 1" }),
      expect.objectContaining({ op: "marker", name: "For the agent", color: "yellow", agent: true }),
    ]);
  });

  it.each<[string, KeyboardEventInit, string]>([
    ["Ctrl+Z undoes", { key: "z", ctrlKey: true }, "POST api/timelines/t1/undo"],
    ["Cmd+Shift+Z redoes", { key: "Z", metaKey: true, shiftKey: true }, "POST api/timelines/t1/redo"],
    ["Ctrl+Y redoes", { key: "y", ctrlKey: true }, "POST api/timelines/t1/redo"],
  ])("%s", async (_name, init, call) => {
    expect(keyDown(init).defaultPrevented).toBe(true);
    await backend.requests(1);
    expect(sent()).toEqual([call]);
  });

  it("Ctrl+= and Ctrl+- zoom by 1.5, Shift+Z fits and a plain z does nothing", () => {
    const by = vi.spyOn(timelineZoom, "by");
    const fit = vi.spyOn(timelineZoom, "fit");
    keyDown({ key: "=", ctrlKey: true });
    keyDown({ key: "-", ctrlKey: true });
    keyDown({ key: "z" });
    expect(fit).not.toHaveBeenCalled();
    keyDown({ key: "Z", shiftKey: true });
    expect(by.mock.calls).toEqual([[1.5], [1 / 1.5]]);
    expect(fit).toHaveBeenCalledTimes(1);
    by.mockRestore();
    fit.mockRestore();
  });
});

describe("the window keys in Lite", () => {
  it("Ctrl+E opens the export sheet, and with an empty timeline says there is nothing to export", () => {
    expect(keyDown({ key: "e", code: "KeyE", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(liteNow().exporting).toBe(true);
    setExporting(false);
    merge({ tl: { ...cut, clips: [] } });
    keyDown({ key: "€", code: "KeyE", ctrlKey: true });
    expect(liteNow().exporting).toBe(false);
    expect(titles()).toContain("Nothing to export yet");
  });

  it("Ctrl+K shows the chat even from a field, Ctrl+Shift+K flips it", () => {
    setLiteChat(false);
    document.body.innerHTML = `<input>`;
    expect(keyDown({ key: "k", code: "KeyK", ctrlKey: true }, document.querySelector("input")!).defaultPrevented).toBe(true);
    expect(liteNow().chat).toBe(true);
    keyDown({ key: "K", code: "KeyK", ctrlKey: true, shiftKey: true });
    expect(liteNow().chat).toBe(false);
    keyDown({ key: "K", code: "KeyK", ctrlKey: true, shiftKey: true });
    expect(liteNow().chat).toBe(true);
  });

  it("Ctrl+N and Ctrl+Shift+I say Lite shows one timeline and make nothing", async () => {
    keyDown({ key: "n", code: "KeyN", ctrlKey: true });
    keyDown({ key: "I", code: "KeyI", ctrlKey: true, shiftKey: true });
    await settle();
    expect(titles().filter((t) => t === "Lite shows one timeline")).toHaveLength(2);
    expect(sent()).toEqual([]);
  });

  it("Ctrl+Enter with no proposal on screen lets the key through; with one it keeps it", async () => {
    expect(keyDown({ key: "Enter", ctrlKey: true }).defaultPrevented).toBe(false);
    merge({ proposals: [{ id: "p1", timeline: "t1", status: "open", after: cut }] });
    expect(readNow().onScreen?.id).toBe("p1");
    expect(keyDown({ key: "Enter", ctrlKey: true }).defaultPrevented).toBe(true);
    await backend.requests(1);
    expect(sent()).toEqual(["POST api/proposals/p1/keep"]);
  });
});

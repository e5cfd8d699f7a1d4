import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyDown } from "../fakes/pick";
import { setProject } from "../state/address";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { clip, timeline, track } from "../lib/records.fixture";
import { initialState, merge } from "../state/store";
import { valueSignal } from "../lib/signal";
import { installTimelineZoom } from "../timeline/zoom-handle";
import { initialView, registerPlayer, setView, viewNow, type Player, type ViewState } from "../view/view";
import { installKeyRouting } from "./keyboard";

// A player that records what the keys asked of it.
function recordingPlayer(log: string[], name: string): Player {
  return {
    clock: valueSignal(12),
    playing: false,
    frames: 100,
    second: 25,
    play: (rate = 1) => log.push(`${name}.play(${rate})`),
    stop: () => log.push(`${name}.stop`),
    toggle: () => log.push(`${name}.toggle`),
    shuttle: (d) => log.push(`${name}.shuttle(${d})`),
    seek: (f) => log.push(`${name}.seek(${f})`),
    step: (f) => log.push(`${name}.step(${f})`),
  };
}

let log: string[];
let stop: () => void;

beforeEach(() => {
  log = [];
  setProject("p1");
  merge({ ...initialState(), app: { mode: "pro" } as never, tl: { id: "t1", tracks: [], clips: [] } as never, rev: 1 });
  setView({ ...initialView(), page: "edit" });
  registerPlayer("record", recordingPlayer(log, "record"));
  registerPlayer("source", recordingPlayer(log, "source"));
  stop = installKeyRouting(() => false);
});
afterEach(() => {
  stop();
  registerPlayer("record", undefined);
  registerPlayer("source", undefined);
  document.body.innerHTML = "";
});

const space = { key: " ", code: "Space" };

describe("the order a key goes through", () => {
  it.each<[string, () => Element | void, string[]]>([
    ["on the edit page it plays", () => undefined, ["source.stop", "record.toggle"]],
    ["on the media page too", () => setView({ page: "media" }), ["source.stop", "record.toggle"]],
    ["on the deliver page it does nothing", () => setView({ page: "deliver" }), []],
    ["in Lite the Lite keys play it too", () => merge({ app: { mode: "lite" } as never }), ["source.stop", "record.toggle"]],
    ["without a project it does nothing", () => setProject(undefined), []],
    ["typing in a field it is the field's", () => {
      document.body.innerHTML = "<input>";
      return document.querySelector("input")!;
    }, []],
    ["under an open dialog nothing runs", () => {
      document.body.innerHTML = `<div role="dialog" data-open></div>`;
    }, []],
    ["a dialog that is not modal does not cover the page", () => {
      document.body.innerHTML = `<div role="dialog" data-open aria-modal="false"></div>`;
    }, ["source.stop", "record.toggle"]],
  ])("Space: %s", (_name, setup, calls) => {
    const target = setup() ?? document.body;
    const event = keyDown(space, target);
    expect(log).toEqual(calls);
    expect(event.defaultPrevented).toBe(calls.length > 0);
  });

  it("Space on a button reached with Tab presses it; just clicked with the mouse, it plays", () => {
    document.body.innerHTML = `<button>Go</button>`;
    const button = document.querySelector("button")!;
    // jsdom has no focus-visible: the keyboard's focus is modelled by the selector answering.
    const matches = (selector: string) => selector === ":focus-visible" || Element.prototype.matches.call(button, selector);
    Object.defineProperty(button, "matches", { value: matches });
    keyDown({ key: "Tab", code: "Tab" });
    keyDown(space, button);
    expect(log).toEqual([]);
    button.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    keyDown(space, button);
    expect(log).toEqual(["source.stop", "record.toggle"]);
  });

  it("arrow keys steer a slider; elsewhere they step the player", () => {
    document.body.innerHTML = `<div role="slider" tabindex="0"></div>`;
    keyDown({ key: "ArrowLeft", code: "ArrowLeft" }, document.querySelector('[role="slider"]')!);
    expect(log).toEqual([]);
    keyDown({ key: "ArrowLeft", code: "ArrowLeft" });
    expect(log).toEqual(["record.step(-1)"]);
  });

  it("Shift with a page key changes the page on screen in Pro; Lite has one page", () => {
    for (const [mode, page] of [["pro", "edit"], ["lite", "media"]]) {
      merge({ app: { mode } as never });
      setView({ page: "media" });
      keyDown({ key: "$", code: "Digit4", shiftKey: true });
      expect(viewNow().page, mode).toBe(page);
    }
  });
});

describe("the transport", () => {
  it.each<[string, KeyboardEventInit, Partial<ViewState>, string[], boolean]>([
    ["J shuttles back, stopping the other", { key: "j" }, {}, ["source.stop", "record.shuttle(-1)"], false],
    ["L with the source active", { key: "L" }, { active: "source" }, ["record.stop", "source.shuttle(1)"], false],
    ["K stops the active player only", { key: "k" }, {}, ["record.stop"], false],
    ["Shift+Right steps one second", { key: "ArrowRight", shiftKey: true }, {}, ["record.step(25)"], true],
    ["Home stops, then goes to the start", { key: "Home" }, {}, ["record.stop", "record.seek(0)"], true],
    ["End goes to the last frame", { key: "End" }, { active: "source" }, ["source.stop", "source.seek(99)"], true],
    ["Up goes to the previous edit point", { key: "ArrowUp" }, {}, ["record.stop", "record.seek(0)"], true],
    ["Down on the source side goes to its out mark", { key: "ArrowDown" }, { active: "source", srcOut: 40 }, ["source.stop", "source.seek(40)"], true],
  ])("%s", (_name, init, view, calls, prevented) => {
    setView(view);
    const event = keyDown(init);
    expect(log).toEqual(calls);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it("keys with no player registered do nothing", () => {
    registerPlayer("record", undefined);
    expect(() => keyDown(space)).not.toThrow();
    expect(log).toEqual(["source.stop"]);
  });
});

describe("the view keys", () => {
  it.each<[string, KeyboardEventInit, Partial<ViewState>, Partial<ViewState>]>([
    ["Q flips the active viewer", { key: "Q" }, { active: "record" }, { active: "source" }],
    ["B takes the blade", { key: "b" }, { tool: "select" }, { tool: "blade" }],
    ["T takes the trim tool", { key: "T" }, {}, { tool: "trim" }],
    ["A goes back to select", { key: "a" }, { tool: "blade" }, { tool: "select" }],
    ["N flips snapping", { key: "n" }, { snap: true }, { snap: false }],
    ["Escape clears the selection and the picked edit", { key: "Escape" }, { sel: ["c1"], edge: { clip: "c1", side: "head" } }, { sel: [], edge: undefined }],
    ["Alt+I clears the record in", { key: "ˆ", code: "KeyI", altKey: true }, { recIn: 4, recOut: 9 }, { recIn: undefined, recOut: 9 }],
    ["Alt+X clears both source marks", { key: "≈", code: "KeyX", altKey: true }, { active: "source", srcIn: 1, srcOut: 5 }, { srcIn: undefined, srcOut: undefined }],
    ["I marks in at the frame, dropping an out before it", { key: "i" }, { recOut: 10 }, { recIn: 12, recOut: undefined }],
    ["O marks out after the frame, keeping an in before it", { key: "O" }, { recIn: 3 }, { recIn: 3, recOut: 13 }],
    ["O drops an in after the frame", { key: "o" }, { active: "source", srcIn: 20 }, { srcIn: undefined, srcOut: 13 }],
  ])("%s", (_name, init, before, after) => {
    setView(before);
    keyDown(init);
    expect(viewNow()).toMatchObject(after);
  });
});

describe("the zoom keys", () => {
  it("reach the timeline once it installs its zoom, and nothing before or after", () => {
    const asked: string[] = [];
    keyDown({ key: "=", code: "Equal", ctrlKey: true });
    const remove = installTimelineZoom({ fit: () => asked.push("fit"), by: (f) => asked.push(`by ${f.toFixed(3)}`) });
    const zoomIn = keyDown({ key: "+", code: "Equal", ctrlKey: true, shiftKey: true });
    keyDown({ key: "-", code: "Minus", metaKey: true });
    keyDown({ key: "Z", code: "KeyZ", shiftKey: true });
    keyDown({ key: "z", code: "KeyZ" });
    remove();
    keyDown({ key: "Z", code: "KeyZ", shiftKey: true });
    expect(asked).toEqual(["by 1.500", "by 0.667", "fit"]);
    expect(zoomIn.defaultPrevented).toBe(true);
  });

  it("a timeline that leaves keeps the zoom of the one that replaced it", () => {
    const asked: string[] = [];
    const first = installTimelineZoom({ fit: () => asked.push("first"), by: () => undefined });
    const second = installTimelineZoom({ fit: () => asked.push("second"), by: () => undefined });
    first();
    keyDown({ key: "Z", code: "KeyZ", shiftKey: true });
    second();
    expect(asked).toEqual(["second"]);
  });
});

describe("the edit keys", () => {
  let sent: unknown[][];
  beforeEach(() => {
    sent = [];
    const backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    serve(backend, {
      "POST api/timelines/t1/apply": (call) => {
        sent.push((call.body as { ops: unknown[] }).ops);
        return { status: "ok" };
      },
    });
    merge({
      tl: timeline({
        id: "t1", fps: 25,
        tracks: [track({ id: "V1", kind: "video" }), track({ id: "A1", kind: "audio" })],
        clips: [
          clip({ id: "c1", track: "V1", at: 0, len: 20, link: "l" }), clip({ id: "c2", track: "A1", at: 0, len: 20, link: "l" }),
          clip({ id: "c3", track: "V1", at: 20, len: 30 }),
        ],
      }),
    });
    setView({ sel: [], edge: undefined, recIn: undefined, recOut: undefined });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, KeyboardEventInit, Partial<ViewState>, unknown[]]>([
    ["Ctrl+B splits at the playhead", { key: "b", code: "KeyB", ctrlKey: true }, {}, [{ op: "split", at: 12 }]],
    ["Backspace deletes the selection leaving a gap", { key: "Backspace" }, { sel: ["c3"] }, [{ op: "delete", clips: ["c3"], ripple: false }]],
    ["Delete ripples", { key: "Delete" }, { sel: ["c3"] }, [{ op: "delete", clips: ["c3"], ripple: true }]],
    [". nudges the selected clip a frame", { key: "." }, { sel: ["c3"] }, [{ op: "move", clip: "c3", at: 21 }]],
    ["Shift+< nudges it five frames back", { key: "<", shiftKey: true }, { sel: ["c3"] }, [{ op: "move", clip: "c3", at: 15 }]],
    ["Alt+. slides with the trim tool", { key: "≥", code: "Period", altKey: true }, { sel: ["c3"], tool: "trim" }, [{ op: "slide", clip: "c3", delta: 1 }]],
    ["Ctrl+T dissolves at the cut", { key: "t", code: "KeyT", ctrlKey: true }, {}, [{ op: "set", clip: "c3", dissolve: 25 }]],
    ["D switches the selection off", { key: "d" }, { sel: ["c3"] }, [{ op: "set", clip: "c3", off: true }]],
    ["Shift+M adds a marker for the agent", { key: "M", shiftKey: true }, {}, [{ op: "marker", at: 12, name: "For the agent", color: "yellow", agent: true }]],
  ])("%s", async (_name, init, view, ops) => {
    setView(view);
    keyDown(init);
    await settle();
    expect(sent).toEqual([ops]);
  });

  it("Shift+V selects the clip at the playhead with its sound; v picks the nearest edit; ↓ goes to the next", () => {
    keyDown({ key: "V", shiftKey: true });
    expect(viewNow().sel).toEqual(["c1", "c2"]);
    keyDown({ key: "v" });
    expect(viewNow()).toMatchObject({ sel: [], edge: { clip: "c1", side: "tail" } });
    keyDown({ key: "ArrowDown" });
    expect(log).toContain("record.seek(20)");
  });
});

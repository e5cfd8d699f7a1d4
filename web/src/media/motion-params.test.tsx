import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, type Call } from "../fakes/fake-backend";
import { landed, press } from "../fakes/pick";
import { forgetMotionLibrary, type ParamDecl } from "../edits/motion-library";
import { currentNotices, dismiss } from "../kit/notices";
import type { Clip } from "../lib/records";
import { clip, timeline, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { initialState, merge, readNow } from "../state/store";
import { initialView, registerPlayer, setView, type Player } from "../view/view";
import { MotionParams, paramLabel } from "./motion-params";
import { dialBounds, frameInClip } from "./number-param";

// The clip runs [100, 196); the playhead stands at 124, frame 24 of the clip.
const motionClip = (motion: Partial<NonNullable<Clip["motion"]>> = {}) =>
  clip({ id: "m", track: "V2", at: 100, len: 96, motion: { name: "lower", ...motion } });

const params: Record<string, ParamDecl> = {
  size: { type: "number" },
  bold: { type: "bool", label: "Bold words" },
  cut: { type: "enum", options: ["cut", "fade"], default: "cut" },
  tint: { type: "color", default: "" },
  words: { type: "text" },
  kicker: { type: "string", default: "NEW" },
};

let sent: unknown[];
let editAnswer: () => unknown;
let source: () => unknown;

function player(at: number): Player {
  return {
    clock: valueSignal(at), playing: false, frames: 300, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined, seek: () => undefined, step: () => undefined,
  };
}

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  forgetMotionLibrary();
  sent = [];
  editAnswer = () => ({ status: "ok", revision: 2 });
  source = () => ({ name: "lower", files: [], params, order: ["size", "bold", "cut", "tint", "words", "kicker", "gone"] });
  serve(backend, {
    "GET api/motion/source?name=lower": () => source(),
    "POST api/timelines/t1/edit": (call: Call) => {
      sent.push(...(call.body as { ops: unknown[] }).ops);
      return editAnswer();
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: readNow().tl, revision: 2 }),
  });
  setView({ ...initialView(), sel: [] });
  registerPlayer("record", player(124));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});


async function show(c: Clip, pro = true) {
  merge({ ...initialState(), tl: timeline({ id: "t1", fps: 25, tracks: [track({ id: "V2", kind: "video" })], clips: [c] }), rev: 1 });
  const view = render(<MotionParams c={c} pro={pro} />);
  await landed();
  return view;
}


const slide = (name: string, value: number) => {
  const slider = screen.getByRole("slider", { name });
  fireEvent.change(slider, { target: { value: String(value) } });
  fireEvent.pointerUp(slider);
};

describe("parameter labels and bounds", () => {
  it.each([
    ["title_text", {}, "Title text"],
    ["accent--colour__two", {}, "Accent colour two"],
    ["x", { label: "Across" }, "Across"],
  ])("%s reads %s", (name, p, want) => {
    expect(paramLabel(name, p)).toBe(want);
  });

  it.each<[number, ParamDecl, [number, number, number]]>([
    [30, {}, [0, 60, 1]],
    [0.4, {}, [0, 1, 0.01]],
    [-2, {}, [-2, 1, 0.01]],
    [0, {}, [0, 1, 0.01]],
    [5, { min: 2, max: 4, step: 0.5 }, [2, 4, 0.5]],
  ])("a value of %d with %j dials %j", (value, p, want) => {
    const { min, max, step } = dialBounds(p, value);
    expect([min, max, step]).toEqual(want);
  });

  it.each([[90, 0], [100, 0], [124.4, 24], [195, 95], [400, 95]])("the playhead at %d is frame %d of the clip", (clock, want) => {
    expect(frameInClip(clock, 100, 96)).toBe(want);
  });
});

describe("the parameter controls", () => {
  it("list the declared order, leave out names it lacks, and show a bad schema's words instead", async () => {
    await show(motionClip());
    expect(screen.getByRole("slider", { name: "Size" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Bold words" })).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Kicker" }).getAttribute("value")).toBe("NEW");
    cleanup();
    forgetMotionLibrary();
    source = () => ({ name: "lower", schema_error: "the params block is not JSON: line 3" });
    await show(motionClip());
    expect(screen.getByText("the params block is not JSON: line 3")).toBeTruthy();
    expect(screen.queryByRole("slider")).toBeNull();
  });

  it("a failed composition read shows nothing and is asked again by the next view", async () => {
    source = () => new Reply(400, { error: "no composition lower in the project" });
    const first = await show(motionClip());
    expect(first.container.innerHTML).toBe("");
    source = () => ({ name: "lower", params: { size: { type: "number" } } });
    cleanup();
    await show(motionClip());
    expect(screen.getByRole("slider", { name: "Size" })).toBeTruthy();
  });

  it("a number without keys sends its static value on release; unchanged, nothing", async () => {
    await show(motionClip({ params: { size: 30 } }));
    fireEvent.pointerUp(screen.getByRole("slider", { name: "Size" }));
    slide("Size", 42);
    await landed();
    expect(sent).toEqual([{ op: "motion.set", clip: "m", params: { size: 42 } }]);
  });

  it("with keys at 0 and 48, a release at frame 24 adds a key there and sends the three in frame order, eases kept", async () => {
    await show(motionClip({ params: { size: 10 }, keys: { size: [{ f: 48, v: 20 }, { f: 0, v: 0, ease: "in" }].sort((a, b) => a.f - b.f) } }));
    expect(screen.getByRole("slider", { name: "Size" }).getAttribute("value")).toBe("2.5");
    slide("Size", 15);
    await landed();
    expect(sent).toEqual([{ op: "motion.set", clip: "m", keys: { size: [{ f: 0, v: 0, ease: "in" }, { f: 24, v: 15 }, { f: 48, v: 20 }] } }]);
  });

  it("the key button adds a key at the playhead's value and removes the one sitting there; it follows the clock", async () => {
    const keys = [{ f: 24, v: 7, ease: "out" }, { f: 60, v: 9 }];
    await show(motionClip({ params: { size: 3 }, keys: { size: keys } }));
    const on = screen.getByRole("button", { name: "Remove the key at the playhead" });
    expect(on.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(on);
    await act(async () => registerPlayer("record", player(130)));
    await landed();
    const off = screen.getByRole("button", { name: "Key at the playhead" });
    expect(off.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(off);
    await landed();
    expect(sent).toEqual([
      { op: "motion.set", clip: "m", keys: { size: [{ f: 60, v: 9 }] } },
      { op: "motion.set", clip: "m", keys: { size: [{ f: 24, v: 7, ease: "out" }, { f: 30, v: 7 + 2 * (1 - (1 - 6 / 36) ** 3) }, { f: 60, v: 9 }] } },
    ]);
  });

  it("without pro there are no key buttons", async () => {
    await show(motionClip(), false);
    expect(screen.queryByRole("button", { name: "Key at the playhead" })).toBeNull();
  });

  it("a switch, a choice, a colour and texts each send their own value", async () => {
    await show(motionClip({ params: { tint: "" } }));
    fireEvent.click(screen.getByRole("button", { name: "Bold words" }));

    fireEvent.click(screen.getByRole("combobox", { name: "Cut" }));
    expect((await screen.findAllByRole("option")).map((o) => o.textContent)).toEqual(["Cut", "Fade"]);
    press(screen.getByRole("option", { name: "Fade" }));

    expect(screen.getByText("None")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    const colour = screen.getByLabelText("Tint");
    fireEvent.focusOut(colour);
    fireEvent.change(colour, { target: { value: "#ff8800" } });
    expect(screen.getByText("#ff8800")).toBeTruthy();
    fireEvent.focusOut(colour);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));

    const words = screen.getByRole("textbox", { name: "Words" });
    fireEvent.change(words, { target: { value: "Line one\nLine two" } });
    fireEvent.keyDown(words, { key: "Enter" });
    fireEvent.keyDown(words, { key: "Enter", ctrlKey: true });

    const kicker = screen.getByRole("textbox", { name: "Kicker" });
    fireEvent.change(kicker, { target: { value: "LIVE" } });
    fireEvent.keyDown(kicker, { key: "Enter" });
    await landed();
    expect(sent.map((op) => (op as { params: unknown }).params)).toEqual([
      { bold: true }, { cut: "fade" }, { tint: "#ff8800" }, { tint: "" }, { words: "Line one\nLine two" }, { kicker: "LIVE" },
    ]);
  });

  it("a text left unchanged sends nothing when it loses focus; a changed one sends on leaving", async () => {
    await show(motionClip({ params: { kicker: "NEW" } }));
    const kicker = screen.getByRole("textbox", { name: "Kicker" });
    fireEvent.focusOut(kicker);
    fireEvent.change(kicker, { target: { value: "SOON" } });
    fireEvent.focusOut(kicker);
    await landed();
    expect(sent).toEqual([{ op: "motion.set", clip: "m", params: { kicker: "SOON" } }]);
  });

  it("a refused change is told and the control keeps the artist's value until the stored one changes", async () => {
    editAnswer = () => ({ status: "error", error: "no parameter kicker in lower" });
    const c = motionClip({ params: { kicker: "NEW" } });
    const view = await show(c);
    const kicker = screen.getByRole("textbox", { name: "Kicker" });
    fireEvent.change(kicker, { target: { value: "SOON" } });
    fireEvent.keyDown(kicker, { key: "Enter" });
    await landed();
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([["That change could not be made", "No parameter kicker in lower."]]);
    expect(kicker.getAttribute("value") ?? (kicker as HTMLInputElement).value).toBe("SOON");
    view.rerender(<MotionParams c={motionClip({ params: { kicker: "LATER" } })} pro />);
    expect((screen.getByRole("textbox", { name: "Kicker" }) as HTMLInputElement).value).toBe("LATER");
  });
});

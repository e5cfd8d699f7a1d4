import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { choose, landed } from "../fakes/pick";
import { currentNotices, dismiss } from "../kit/notices";
import { setChooser } from "../lib/dialogs";
import type { Clip, Title } from "../lib/records";
import { clip, source, timeline, title, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { initialState, merge, readNow } from "../state/store";
import { registerPlayer } from "../view/view";
import { FollowSection } from "./follow-section";
import { LettersSection } from "./letters-section";
import { presetKeyOf, letterMoves, textPaths } from "./letters";

// V1: a [0,100) 10 frames into s1; V2: a title t [20,60) over it.
const titled = (fields: Partial<Title> = {}) =>
  clip({ id: "t", track: "V2", at: 20, len: 40, title: title({ text: "Hi", ...fields }) }) as Clip & { title: Title };
const under = clip({ id: "a", track: "V1", src: "s1", at: 0, in: 10, len: 100, masks: [{ shape: "rect", x: 0.3, y: 0.4, w: 0.1, h: 0.1 }] });

let backend: ReturnType<typeof fakeBackend>;
let edits: unknown[];
let ops: Array<{ name: string; body: Record<string, unknown> }>;
let opAnswer: () => unknown;
let fontAnswer: () => unknown;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  edits = [];
  ops = [];
  opAnswer = () => ({ status: "ok", result: { path: [{ in: 40, x: 0, y: 0 }, { in: 41, x: 0.01, y: 0 }, { in: 42, x: 0.02, y: 0 }] } });
  fontAnswer = () => ({ fonts: [{ id: "user:abc", name: "Face A" }, { id: "user:abd", name: "Face B" }] });
  serve(backend, {
    "POST api/timelines/t1/apply": (call) => {
      edits.push(...(call.body as { ops: unknown[] }).ops);
      return { status: "ok", new_revision: readNow().rev + 1, timeline: readNow().tl };
    },
    "GET api/timelines/t1/history": () => ({ revision: 2, steps: [] }),
    "GET api/timelines/t1/checks": () => ({ findings: [] }),
    "POST api/ops/": (call) => {
      ops.push({ name: call.url.slice("api/ops/".length), body: call.body as Record<string, unknown> });
      return opAnswer();
    },
    "GET api/fonts": () => ({ builtin: [], found: [{ id: "user:abc", name: "Face A" }, { id: "user:xyz", name: "Face Z" }] }),
    "POST api/fonts": () => fontAnswer(),
  });
  registerPlayer("record", {
    clock: valueSignal(30), playing: false, frames: 100, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined, seek: () => undefined, step: () => undefined,
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  registerPlayer("record", undefined);
  currentNotices().forEach((n) => dismiss(n.id));
});


function show(node: React.ReactElement, clips: Clip[]) {
  merge({
    ...initialState(), rev: 1, sources: { s1: source({ id: "s1", name: "Beach" }) },
    tl: timeline({ id: "t1", fps: 25, tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" })], clips }),
  });
  return render(node);
}

async function pick(select: string, option: string) {
  await choose(select, option);
  await landed();
}
const shownValue = (select: string) => screen.getByRole("combobox", { name: select }).querySelector(".select-value")!.textContent;

describe("the Follow section", () => {
  it("a title follows the clip under it: the range under the title at the playhead, then the path drives it and its masks over that plate", async () => {
    const t = { ...titled(), masks: [{ shape: "poly", points: [[0.6, 0.2], [0.9, 0.3], [0.7, 0.5]] as Array<[number, number]> }] };
    show(<FollowSection clip={t} />, [under, t]);
    fireEvent.click(screen.getByRole("combobox", { name: "Follow in" }));
    expect((await screen.findAllByRole("option")).map((o) => o.textContent)).toEqual(["s1 · V1"]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("button", { name: "Stabilize" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Follow the first mask’s region" }));
    await landed();
    expect(ops).toHaveLength(1);
    const { name, body } = ops[0];
    expect(name).toBe("track.region");
    expect(body).not.toHaveProperty("timeline");
    expect({ ...body, x: undefined, y: undefined, w: undefined, h: undefined }).toEqual({ src: "s1", from: 30, to: 69, at: 40, mode: "planar" });
    // The shape's points' bounds, not the middle of the frame.
    expect([body.x, body.y, body.w, body.h].map((v) => Number((v as number).toFixed(6)))).toEqual([0.75, 0.35, 0.3, 0.3]);
    expect(currentNotices()[0].title).toBe("Followed over 3 frames");

    fireEvent.click(screen.getByRole("button", { name: "Move this clip with it" }));
    fireEvent.click(screen.getByRole("button", { name: "Move mask 1" }));
    await landed();
    const path = (opAnswer() as { result: { path: unknown } }).result.path;
    expect(edits).toEqual([
      { op: "track_apply", clip: "t", path, target: "position", plate: "a" },
      { op: "track_apply", clip: "t", path, target: "mask:0", plate: "a" },
    ]);
  });

  it("a clip with nothing under it follows itself, names no plate and steadies with its own shake", async () => {
    show(<FollowSection clip={under} />, [under]);
    expect(screen.queryByRole("combobox", { name: "Follow in" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Follow the first mask’s region" }));
    await landed();
    expect(ops[0].body).toMatchObject({ src: "s1", from: 10, to: 109, at: 40, x: 0.3, y: 0.4, w: 0.1, h: 0.1 });
    fireEvent.click(screen.getByRole("button", { name: "Pin this clip to it" }));
    fireEvent.click(screen.getByRole("button", { name: "Stabilize" }));
    await landed();
    expect(ops[1]).toEqual({ name: "track.shake", body: { src: "s1", from: 10, to: 109 } });
    expect(edits.map((e) => (e as { op: string; target?: string; plate?: string }))).toMatchObject([
      { op: "track_apply", clip: "a", target: "pin" },
      { op: "stabilize", clip: "a" },
    ]);
    expect(edits[0]).not.toHaveProperty("plate");
  });

  it("choosing another clip to follow drops the path read on the last one", async () => {
    const over = clip({ id: "b", track: "V2", src: "s1", at: 10, in: 0, len: 20 });
    show(<FollowSection clip={under} />, [under, over]);
    fireEvent.click(screen.getByRole("button", { name: "Follow the first mask’s region" }));
    await landed();
    expect(screen.getByRole("button", { name: "Move this clip with it" })).toBeTruthy();
    await choose("Follow in", "s1 · V2");
    await landed();
    expect(screen.queryByRole("button", { name: "Move this clip with it" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Stabilize" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Follow the first mask’s region" }));
    await landed();
    // The playhead at 30 is past the followed clip's end, so `at` is its last frame.
    expect(ops[1].body).toMatchObject({ src: "s1", from: 0, to: 19, at: 19 });
  });

  it.each([
    ["an op that answers an error", () => ({ status: "error", error: "the source has no picture" })],
    ["a refused request", () => new Reply(400, { error: "the source has no picture" })],
  ])("%s is told under its title and keeps no path", async (_, answer) => {
    opAnswer = answer;
    show(<FollowSection clip={under} />, [under]);
    fireEvent.click(screen.getByRole("button", { name: "Follow the first mask’s region" }));
    await landed();
    expect(currentNotices()[0]).toMatchObject({ title: "It could not be followed", description: "The source has no picture." });
    expect(screen.queryByRole("button", { name: "Move this clip with it" })).toBeNull();
    expect((screen.getByRole("button", { name: "Follow the first mask’s region" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("a title over nothing it can follow shows no section", () => {
    const t = titled();
    const { container } = show(<FollowSection clip={t} />, [t]);
    expect(container.textContent).toBe("");
  });
});

describe("presetKeyOf", () => {
  it.each<[string, unknown, string]>([
    ["absent", undefined, ""],
    ["an empty list", [], ""],
    ["an arc", [[0.1, 0.7], [0.3, 0.4], [0.5, 0.3], [0.7, 0.4], [0.9, 0.7]], "over"],
    ["a path edited elsewhere", [[0.1, 0.7], [0.9, 0.71]], ""],
  ])("the path %s", (_, value, key) => {
    expect(presetKeyOf(textPaths, value)).toBe(key);
  });
  it("moves written back in the backend's field order still match", () => {
    const back = [
      { stagger: 2, prop: "y", keys: [{ f: 0, v: 1 }, { f: 10, v: 0, ease: "out" }] },
      { stagger: 2, prop: "opacity", keys: [{ f: 0, v: 0 }, { f: 8, v: 1 }] },
    ];
    expect(presetKeyOf(letterMoves, back)).toBe("rise");
    expect(presetKeyOf(letterMoves, back.slice(0, 1))).toBe("");
  });
});

describe("the Letters section", () => {
  it("shows a built-in face as Choose… and sends a found face, a path and a letter move as they are chosen", async () => {
    const t = titled({ font: "anton" });
    show(<LettersSection clip={t} />, [t]);
    await landed();
    expect(shownValue("Other face")).toBe("Choose…");
    expect(screen.queryByRole("slider", { name: "Moved along" })).toBeNull();
    await pick("Other face", "Face Z");
    await pick("Along", "A rising line");
    await pick("Each letter", "Waves");
    expect(edits).toEqual([
      { op: "set", clip: "t", style: { font: "user:xyz" } },
      { op: "set", clip: "t", style: { path: [[0.1, 0.8], [0.9, 0.2]] } },
      { op: "set", clip: "t", style: { per: letterMoves.find((m) => m.key === "wave")!.value } },
    ]);
  });

  it("a path matching no choice shows A straight line with Moved along, which previews while held and sends once on release", async () => {
    const t = titled({ path: [[0.1, 0.5], [0.8, 0.6]], path_start: 0.1 });
    show(<LettersSection clip={t} />, [t]);
    await landed();
    expect(shownValue("Along")).toBe("A straight line");
    const slider = screen.getByRole("slider", { name: "Moved along" });
    for (const v of ["0.2", "0.3", "0.45"]) fireEvent.change(slider, { target: { value: v } });
    expect(readNow().preview).toMatchObject({ clip: "t", patch: { title: { path_start: 0.45 } } });
    await landed();
    expect(edits).toEqual([]);
    fireEvent.pointerUp(slider);
    await landed();
    expect(edits).toEqual([{ op: "set", clip: "t", style: { path_start: 0.45 } }]);
  });

  it("a font brought in is applied with its first face; a file that is not a font is told", async () => {
    const asked: unknown[] = [];
    const stop = setChooser(async (request) => {
      asked.push({ title: request.title, filters: request.filters });
      return ["/home/me/Family.ttc"];
    });
    const t = titled();
    show(<LettersSection clip={t} />, [t]);
    fireEvent.click(screen.getByRole("button", { name: "Bring a font in…" }));
    await landed();
    expect(asked).toEqual([{ title: "Bring a font in", filters: [{ name: "Fonts", extensions: ["ttf", "otf", "ttc", "otc"], kind: "font" }] }]);
    expect(edits).toEqual([{ op: "set", clip: "t", style: { font: "user:abc" } }]);

    fontAnswer = () => new Reply(400, { error: "that isn't a TrueType or OpenType font file" });
    fireEvent.click(screen.getByRole("button", { name: "Bring a font in…" }));
    await landed();
    expect(currentNotices()[0]).toMatchObject({ title: "That font could not be read", description: "That isn’t a TrueType or OpenType font file." });
    expect(edits).toHaveLength(1);
    stop();
  });
});

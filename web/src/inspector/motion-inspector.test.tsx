import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, type Call } from "../fakes/fake-backend";
import { choose, landed, press } from "../fakes/pick";
import { forgetMotionLibrary } from "../edits/motion-library";
import { currentNotices, dismiss } from "../kit/notices";
import type { Clip } from "../lib/records";
import { clip, source, timeline, title, track } from "../lib/records.fixture";
import { valueSignal } from "../lib/signal";
import { initialState, merge, readNow, type Json } from "../state/store";
import { initialView, registerPlayer, setView, type Player } from "../view/view";
import { backendWords, editableFiles } from "./motion-source-sheet";
import { MotionInspector } from "./motion-inspector";

type Motion = NonNullable<Clip["motion"]>;

// The motion clip m runs [100, 196) on V3; the playhead stands at 124.
const motionClip = (motion: Partial<Motion> = {}) => clip({ id: "m", track: "V3", at: 100, len: 96, motion: { name: "lower", ...motion } });

const composition = {
  name: "lower", folder: "/p/Motion/lower",
  files: [{ path: "index.html", size: 900 }, { path: "style.css", size: 80 }, { path: "lib/gsap.min.js", size: 70000 }, { path: "poster.png", size: 4000 }],
  inputs: ["logo", "backdrop"],
  params: { size: { type: "number" } },
};

let edits: unknown[];
let ops: Array<{ name: string; body: Json }>;
let opAnswer: (name: string) => unknown;
let previews: Json[];
let previewAnswer: () => unknown;
let fileText: (path: string) => unknown;

function player(at: number): Player {
  return {
    clock: valueSignal(at), playing: false, frames: 300, second: 25,
    play: () => undefined, stop: () => undefined, toggle: () => undefined, shuttle: () => undefined, seek: () => undefined, step: () => undefined,
  };
}

beforeEach(() => {
  const backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  let made = 0;
  URL.createObjectURL = vi.fn(() => `blob:${++made}`);
  URL.revokeObjectURL = vi.fn();
  forgetMotionLibrary();
  edits = [];
  ops = [];
  previews = [];
  opAnswer = () => ({ status: "ok", result: {} });
  previewAnswer = () => "png";
  fileText = (path) => ({ path, text: `<!-- ${path} -->` });
  serve(backend, {
    "GET api/motion/source?name=lower&path=": (call: Call) => fileText(decodeURIComponent(call.url.split("&path=")[1])),
    "GET api/motion/source?name=lower": () => composition,
    "POST api/motion/preview": (call: Call) => {
      previews.push(call.body as Json);
      return previewAnswer();
    },
    "POST api/timelines/t1/edit": (call: Call) => {
      edits.push(...(call.body as { ops: unknown[] }).ops);
      return { status: "ok", revision: 2 };
    },
    "POST api/ops/": (call: Call) => {
      const name = decodeURIComponent(call.url.slice("api/ops/".length));
      ops.push({ name, body: call.body as Json });
      return opAnswer(name);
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
  merge({
    ...initialState(), rev: 1,
    sources: { s1: source({ id: "s1", name: "Beach" }) },
    tl: timeline({
      id: "t1", fps: 25,
      tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "V3", kind: "video" }), track({ id: "A1", kind: "audio" })],
      clips: [
        clip({ id: "a", track: "V1", src: "s1", at: 0, len: 100 }),
        clip({ id: "b", track: "V2", src: "gone", at: 0, len: 100 }),
        clip({ id: "snd", track: "A1", src: "s1", at: 0, len: 100 }),
        clip({ id: "t", track: "V2", at: 100, len: 20, title: title({ text: "Hi" }) }),
        clip({ id: "m2", track: "V1", src: "s1", at: 100, len: 20, motion: { name: "other" } }),
        clip({ id: "adj", track: "V2", at: 120, len: 20, adjustment: true }),
        c,
      ],
    }),
  });
  const view = render(<MotionInspector clip={c} pro={pro} />);
  await landed();
  return view;
}

const shownValue = (select: string) => screen.getByRole("combobox", { name: select }).querySelector(".select-value")!.textContent;

describe("the motion inspector", () => {
  it("shows only the parameters outside the Pro inspector", async () => {
    await show(motionClip(), false);
    expect(screen.getByRole("region", { name: "Params" })).toBeTruthy();
    expect(screen.getByRole("slider", { name: "Size" })).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Motion" })).toBeNull();
  });

  it("has a row per declared input and per input the clip still names, offering the picture clips by source and track", async () => {
    await show(motionClip({ inputs: { logo: "a", old: "b" } }));
    const rows = screen.getAllByRole("combobox", { name: /^The clip it reads as / }).map((s) => s.getAttribute("aria-label"));
    expect(rows).toEqual(["The clip it reads as logo", "The clip it reads as backdrop", "The clip it reads as old"]);
    expect(screen.getByText("Old")).toBeTruthy();
    expect(shownValue("The clip it reads as logo")).toBe("Beach · V1");
    expect(shownValue("The clip it reads as backdrop")).toBe("None");
    fireEvent.click(screen.getByRole("combobox", { name: "The clip it reads as backdrop" }));
    expect((await screen.findAllByRole("option")).map((o) => o.textContent)).toEqual(["None", "Beach · V1", "gone · V2"]);
    press(screen.getByRole("option", { name: "gone · V2" }));
    await landed();
    expect(edits).toEqual([{ op: "motion.set", clip: "m", inputs: { backdrop: "b" } }]);
  });

  it("size, shape and seed show the clip's and send their choices; Next wraps 99999 to 0", async () => {
    await show(motionClip({ size: "4k", seed: 99999 }));
    expect([shownValue("Size it is drawn at"), shownValue("Its own frame shape")]).toEqual(["4K", "Timeline"]);
    expect(screen.getByText("99999")).toBeTruthy();
    await choose("Size it is drawn at", "1080p");
    await choose("Its own frame shape", "9:16");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await landed();
    expect(edits).toEqual([
      { op: "motion.set", clip: "m", size: "1080p" },
      { op: "motion.set", clip: "m", aspect: "9:16" },
      { op: "motion.set", clip: "m", seed: 0 },
    ]);
  });

  it("Draw now draws every frame and tells how many; a result without a count tells the clip's length", async () => {
    opAnswer = () => ({ status: "ok", result: { clip: "m", frames: 90 } });
    await show(motionClip());
    fireEvent.click(screen.getByRole("button", { name: "Draw now" }));
    await landed();
    opAnswer = () => ({ status: "ok", result: {} });
    fireEvent.click(screen.getByRole("button", { name: "Draw now" }));
    await landed();
    expect(ops).toEqual([
      { name: "motion.render", body: { timeline: "t1", by: "you", clip: "m" } },
      { name: "motion.render", body: { timeline: "t1", by: "you", clip: "m" } },
    ]);
    expect(currentNotices().map((n) => n.title)).toEqual(["Drawn: 96 frames", "Drawn: 90 frames"]);
  });

  it.each<[string, string | undefined, string, Json]>([
    ["a 4K clip sends its size", "4k", "ProRes 4444 with alpha", { format: "prores4444", size: "4k" }],
    ["a 1080p one sends none", "1080p", "WebM with alpha", { format: "webm_alpha" }],
    ["a clip without a size sends none", undefined, "PNG frames", { format: "png" }],
  ])("Render: %s", async (_, size, item, args) => {
    opAnswer = () => ({ status: "ok", result: { path: "/Renders/lower.mov", frames: 96 } });
    await show(motionClip({ size }));
    press(screen.getByRole("button", { name: "Render" }));
    press(await screen.findByRole("menuitem", { name: item }));
    await landed();
    expect(ops).toEqual([{ name: "motion.export", body: { timeline: "t1", by: "you", clip: "m", ...args } }]);
    expect(currentNotices().map((n) => n.title)).toEqual(["Rendered to /Renders/lower.mov"]);
  });

  it("a failed action is told and its buttons work again", async () => {
    opAnswer = () => ({ status: "error", error: "the renderer is not installed" });
    await show(motionClip());
    fireEvent.click(screen.getByRole("button", { name: "Draw now" }));
    await landed();
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([["That could not be done", "The renderer is not installed."]]);
    expect((screen.getByRole("button", { name: "Draw now" }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole("button", { name: "Render" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("the source sheet", () => {
  it.each([
    [["index.html", "style.css", "lib/gsap.min.js", "poster.png"], ["index.html", "style.css"]],
    [[{ path: "Scene.JS", size: 1 }, { path: "data/words.json", size: 1 }, { path: "font.woff2", size: 1 }], ["Scene.JS", "data/words.json"]],
  ])("offers the text files of %j outside lib/", (files, want) => {
    expect(editableFiles(files)).toEqual(want);
  });

  it.each([
    ['{"error":"the page does not parse: line 2"}', "the page does not parse: line 2"],
    ['{"error":"say \\"hi\\""}', 'say "hi"'],
    ["plain words", "plain words"],
  ])("reads the backend's words out of %s", (body, want) => {
    expect(backendWords(body)).toBe(want);
  });

  async function openSource() {
    await show(motionClip());
    fireEvent.click(screen.getByRole("button", { name: "Source" }));
    await landed();
    return screen.getByRole("dialog", { name: "Source · lower" });
  }

  it("loads index.html, previews the playhead's frame once typing pauses, and shows the picture", async () => {
    const sheet = await openSource();
    const text = within(sheet).getByRole("textbox", { name: "The text of index.html" }) as HTMLTextAreaElement;
    expect(text.value).toBe("<!-- index.html -->");
    expect(within(sheet).getByText("Frame 25 of 96, as typed")).toBeTruthy();
    await vi.waitFor(() => expect(previews).toHaveLength(1), { timeout: 2000 });
    fireEvent.change(text, { target: { value: "<p>a</p>" } });
    fireEvent.change(text, { target: { value: "<p>ab</p>" } });
    await new Promise((r) => setTimeout(r, 300));
    fireEvent.change(text, { target: { value: "<p>abc</p>" } });
    await new Promise((r) => setTimeout(r, 300));
    expect(previews).toHaveLength(1);
    await vi.waitFor(() => expect(previews).toHaveLength(2), { timeout: 2000 });
    await landed();
    expect(previews).toEqual([
      { tl: "t1", clip: "m", path: "index.html", content: "<!-- index.html -->", f: 24 },
      { tl: "t1", clip: "m", path: "index.html", content: "<p>abc</p>", f: 24 },
    ]);
    expect(within(sheet).getByRole("img", { name: "Frame 24 as typed" }).getAttribute("src")).toBe("blob:2");
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:1");
  });

  it("a refused preview shows the backend's words and keeps the last good picture", async () => {
    const sheet = await openSource();
    await vi.waitFor(() => expect(within(sheet).getByRole("img", { name: "Frame 24 as typed" })).toBeTruthy(), { timeout: 2000 });
    previewAnswer = () => new Reply(400, { error: "the page does not parse: line 2" });
    fireEvent.change(within(sheet).getByRole("textbox"), { target: { value: "<p" } });
    await vi.waitFor(() => expect(within(sheet).getByRole("alert").textContent).toBe("the page does not parse: line 2"), { timeout: 2000 });
    expect(within(sheet).getByRole("img", { name: "Frame 24 as typed" }).getAttribute("src")).toBe("blob:1");
    expect(within(sheet).queryByText("Frame 25 of 96, as typed")).toBeNull();
  });

  it("switches files, and a file that cannot be read says so and leaves Save disabled", async () => {
    fileText = (path) => (path === "style.css" ? new Reply(400, { error: "the composition has no style.css" }) : { path, text: "x" });
    const sheet = await openSource();
    await choose("File", "style.css");
    await landed();
    expect(within(sheet).getByRole("textbox", { name: "The text of style.css" })).toBeTruthy();
    expect(within(sheet).getByRole("alert").textContent).toContain("The composition has no style.css.");
    expect((within(sheet).getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("Save without a change just closes; with one it writes a new revision and closes", async () => {
    let sheet = await openSource();
    fireEvent.click(within(sheet).getByRole("button", { name: "Save" }));
    await landed();
    expect(screen.queryByRole("dialog", { name: "Source · lower" })).toBeNull();
    expect(ops).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Source" }));
    await landed();
    sheet = screen.getByRole("dialog", { name: "Source · lower" });
    fireEvent.change(within(sheet).getByRole("textbox"), { target: { value: "<h1>New</h1>" } });
    fireEvent.click(within(sheet).getByRole("button", { name: "Save" }));
    await landed();
    expect(ops).toEqual([{ name: "motion.edit_source", body: { timeline: "t1", by: "you", clip: "m", path: "index.html", content: "<h1>New</h1>" } }]);
    expect(screen.queryByRole("dialog", { name: "Source · lower" })).toBeNull();
  });

  it("a refused save keeps the sheet open with the text", async () => {
    opAnswer = () => ({ status: "error", error: "the clip is locked" });
    const sheet = await openSource();
    fireEvent.change(within(sheet).getByRole("textbox"), { target: { value: "<h1>New</h1>" } });
    fireEvent.click(within(sheet).getByRole("button", { name: "Save" }));
    await landed();
    expect(screen.getByRole("dialog", { name: "Source · lower" })).toBeTruthy();
    expect((within(sheet).getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(false);
    expect((within(sheet).getByRole("textbox") as HTMLTextAreaElement).value).toBe("<h1>New</h1>");
  });
});

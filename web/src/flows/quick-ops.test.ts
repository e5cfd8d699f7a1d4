import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { clip, source, timeline } from "../lib/records.fixture";
import type { Clip, Source, Track } from "../lib/records";
import { setView, viewNow } from "../view/view";
import { clipsWithSound, hearUnheard, makeCaptions, postOp, removeSources } from "./quick-ops";

let backend: ReturnType<typeof fakeBackend>;
const tl = timeline({ id: "t1", clips: [clip({ id: "c1", src: "s1" }), clip({ id: "c2", src: "s2" }), clip({ id: "c3", src: "s1" })] });

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({
    ...initialState(), tl, rev: 3,
    sources: {
      s1: source({ id: "s1", name: "Beach.mov", audio: "a.m4a", lines: [{ in: 0, out: 5, text: "hi", words: [{ in: 0, out: 5, text: "hi" } as never] }] }),
      s2: source({ id: "s2", name: "Pier.mov", audio: "b.m4a" }),
    },
  });
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => vi.unstubAllGlobals());

const notices = () => currentNotices().map((n) => [n.title, n.description]).reverse();

describe("removing sources", () => {
  it.each<[string, string[], unknown, string]>([
    ["one source with three clips", ["s1"], { t1: 3 }, "Removed Beach.mov and its 3 clips on the timeline"],
    ["one source on two timelines", ["s1"], { t1: 1, t2: 1 }, "Removed Beach.mov and its 2 clips on the timelines"],
    ["two sources no clip uses", ["s1", "s2"], {}, "Removed 2 clips"],
  ])("%s says so with Undo", async (_name, ids, timelines, title) => {
    serve(backend, { "POST api/sources/remove": () => ({ timelines }), "POST api/sources/restore": () => ({ timelines: [] }), "GET api/timelines/t1": () => ({ timeline: tl, revision: 4 }) });
    await removeSources(ids);
    expect(notices()).toEqual([[title, undefined]]);
    expect(backend.calls[0].body).toEqual({ ids, clips: true });
    currentNotices()[0].action!.run();
    await settle();
    expect(backend.calls.find((c) => c.url === "api/sources/restore")?.body).toEqual({ ids, clips: true });
  });

  it("empties the source viewer showing a removed source", async () => {
    setView({ src: "s1" });
    serve(backend, { "POST api/sources/remove": () => ({ timelines: {} }) });
    await removeSources(["s1"]);
    expect(viewNow().src).toBeUndefined();
  });

  it("tells a refusal by the source's name, and a failed undo", async () => {
    serve(backend, {
      "POST api/sources/remove": (call) => ((call.body as { ids: string[] }).ids[0] === "s2" ? new Reply(409, { error: "an agent holds it" }) : { timelines: {} }),
      "POST api/sources/restore": () => new Reply(500, { error: "its folder is gone" }),
    });
    await removeSources(["s2"]);
    expect(notices()).toEqual([["Pier.mov could not be removed", "An agent holds it."]]);
    await removeSources(["s1"]);
    currentNotices()[0].action!.run();
    await settle();
    await settle();
    expect(notices().at(-1)).toEqual(["It could not be put back", "Its folder is gone."]);
  });
});

describe("ops the backend runs", () => {
  it("throws the backend's refusal", async () => {
    serve(backend, { "POST api/ops/media.transcribe": () => ({ status: "error", error: "media.transcribe is not built here yet" }) });
    await expect(postOp("media.transcribe", { src: "s2" })).rejects.toThrow("media.transcribe is not built here yet");
  });

  it("hears only the sources not heard yet, then reads the timeline again", async () => {
    serve(backend, { "POST api/ops/media.transcribe": () => ({ status: "ok", result: { words: 12 } }), "GET api/timelines/t1": () => ({ timeline: tl, revision: 4 }) });
    const told: string[] = [];
    expect(await hearUnheard((name) => told.push(name))).toBe(12);
    expect(told).toEqual(["Pier.mov"]);
    const asked = backend.calls.filter((c) => !c.url.includes("/history"));
    expect(asked.map((c) => [c.url, c.body])).toEqual([["api/ops/media.transcribe", { src: "s2" }], ["api/timelines/t1", undefined]]);
  });

  it.each([
    [true, { op: "text.captions", look: "bold", chars: 16, lines: 1 }],
    [false, { op: "text.captions", look: "bold" }],
  ])("captions short %s, and a refusal shows its sentence", async (short, op) => {
    serve(backend, { "POST api/timelines/t1/edit": () => ({ status: "error", error: "text.captions is not built here yet" }), "GET api/timelines/t1": () => ({ timeline: tl, revision: 3 }) });
    await makeCaptions("bold", short);
    expect(backend.calls[0].body).toMatchObject({ ops: [op], label: "Captions", by: "you", base_revision: 3 });
    expect(notices()).toEqual([["No captions were made", "Text.captions is not built here yet."]]);
  });
});

describe("the clips whose speech can be heard", () => {
  const sound = (fields: Partial<Source>) => source({ id: "s", name: "Take", audio: "a.m4a", ...fields });
  const tracks: Track[] = [
    { id: "V1", kind: "video", name: "V1" },
    { id: "V2", kind: "video", name: "V2", off: true },
    { id: "A1", kind: "audio", name: "A1" },
    { id: "A2", kind: "audio", name: "A2", mute: true },
  ];
  it.each<[string, Partial<Source>, Partial<Clip>, boolean | undefined]>([
    ["a source not heard yet", {}, {}, false],
    ["heard, and no words were in it", { heard: "os", lines: [] }, {}, true],
    ["with timed words", { lines: [{ in: 0, out: 5, text: "hi", words: [{ in: 0, out: 5, text: "hi" } as never] }] }, {}, true],
    ["with lines read in from subtitles", { heard: "subtitles", lines: [{ in: 0, out: 5, text: "hi" } as never] }, {}, true],
    ["without sound", { audio: undefined }, {}, undefined],
    ["a picture", { still: true }, {}, undefined],
    ["under a title", {}, { title: { text: "Hi" } as never }, undefined],
    ["an adjustment layer", {}, { adjustment: true }, undefined],
    ["a clip that is off", {}, { off: true }, undefined],
    ["a frozen clip", {}, { freeze: true }, undefined],
    ["on a muted sound row", {}, { track: "A2" }, undefined],
    ["on a hidden picture row", {}, { track: "V2" }, undefined],
    ["on a playing sound row", {}, { track: "A1" }, false],
  ])("%s", (_name, fields, clipFields, heard) => {
    merge({ sources: { s: sound(fields) }, tl: timeline({ id: "t1", tracks, clips: [clip({ id: "c1", src: "s", track: "V1", ...clipFields })] }) });
    expect(clipsWithSound()).toEqual(heard === undefined ? [] : [{ src: "s", name: "Take", heard }]);
  });

  it("counts a source once however many clips play it", () => {
    merge({ tl: timeline({ id: "t1", tracks, clips: [clip({ id: "c1", src: "s2", track: "V2" }), clip({ id: "c2", src: "s2", track: "A1" }), clip({ id: "c3", src: "s1", track: "A1" }), clip({ id: "c4", src: "s2", track: "V1" })] }) });
    expect(clipsWithSound().map((e) => [e.src, e.heard])).toEqual([["s2", false], ["s1", true]]);
  });
});

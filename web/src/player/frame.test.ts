import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, source, timeline, track } from "../lib/records.fixture";
import type { Clip, Source } from "../lib/records";
import { previewLayers } from "../preview/layers";
import { gatherFrame, inputSpace } from "./frame";
import { trackRenderCache } from "./render-cache";
import { base64Url } from "./title-pictures";
import type { View } from "./transport";
import { VideoPool } from "./video-pool";

// Images that load or fail when the test says.
const images: FakeImage[] = [];
class FakeImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  decoding = "";
  src = "";
  naturalWidth = 0;
  naturalHeight = 0;
  constructor() {
    images.push(this);
  }
}
beforeEach(() => vi.stubGlobal("Image", FakeImage));
afterEach(() => vi.unstubAllGlobals());

const film = (id: string, over: Partial<Source> = {}) =>
  source({ id, frames: 500, fps: 25, w: 1920, h: 1080, media: [{ key: "proxy", kind: "video", label: "", v: 1, url: `/cache/${id}.mp4` }], ...over });
const still = (id: string) => film(id, { still: true, media: [{ key: "plate", kind: "image", label: "", v: 1, url: `/cache/${id}.png` }] });

function frameAt(clips: Clip[], sources: Record<string, Source>, r: number, pool = new VideoPool(() => undefined), colour = false) {
  const tl = timeline({
    id: "t", fps: 25, w: 1920, h: 1080,
    tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" })],
    clips,
  });
  const view: View = { tl, sources };
  const kicks: number[] = [];
  const got = gatherFrame({ view, colour, entries: previewLayers(tl, sources), r, playing: false, rate: 1, pool, kick: () => kicks.push(r) });
  return { ...got, pool, kicks };
}

describe("a frame's pictures", () => {
  it("a still is pending while it loads, drawn once loaded, and left out for good when it is broken", () => {
    const clips = [clip({ id: "a", track: "V1", src: "good", at: 0, len: 50 }), clip({ id: "b", track: "V2", src: "bad", at: 0, len: 50 })];
    const sources = { good: still("good"), bad: still("bad") };
    const first = frameAt(clips, sources, 10);
    expect([first.pending, first.layers.length]).toEqual([true, 0]);
    const [good, bad] = images.splice(0);
    Object.assign(good, { naturalWidth: 640, naturalHeight: 480 });
    good.onload!();
    bad.onerror!();
    expect(first.kicks).toEqual([10, 10]);
    const after = frameAt(clips, sources, 10);
    expect(after.pending).toBe(false);
    expect(after.layers.map((l) => [l.id, l.ar])).toEqual([["a", 16 / 9]]);
  });

  it("a title is drawn from the backend's picture, the frame held while it comes", async () => {
    const bitmap = { width: 1280, height: 720, close: () => undefined };
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => (fetched.push(url), new Response("png", { headers: { "X-Steady": "0 50" } })));
    vi.stubGlobal("createImageBitmap", async () => bitmap);
    const title = { text: "Harbour at dawn", size: 1, y: 0, color: "" };
    const clips = [clip({ id: "t", track: "V2", at: 20, len: 50, title })];
    const first = frameAt(clips, {}, 25);
    expect([first.pending, first.layers]).toEqual([true, []]);
    expect(fetched).toEqual([`api/title?t=${base64Url(JSON.stringify(title))}&n=50&fps=25&w=1280&h=720&f=5`]);
    await vi.waitFor(() => expect(first.kicks).toEqual([25]));
    const after = frameAt(clips, {}, 40);
    expect([after.pending, after.layers.map((l) => [l.id, l.pic, l.ar])]).toEqual([false, [["t", bitmap, 16 / 9]]]);
    expect(fetched).toHaveLength(1);
  });

  it("a motion clip's frame comes from the backend by timeline, clip and record, drawn at the picture's own shape", async () => {
    const bitmap = { width: 1080, height: 1920, close: () => undefined };
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => (fetched.push(url), new Response("png", { headers: { "X-Steady": "10 30" } })));
    vi.stubGlobal("createImageBitmap", async () => bitmap);
    const motion = { name: "lower", params: { words: "Zoë & co" } };
    const clips = [clip({ id: "m 1", track: "V1", at: 40, len: 60, motion })];
    const first = frameAt(clips, {}, 52);
    expect([first.pending, first.layers]).toEqual([true, []]);
    const m = base64Url(JSON.stringify({ motion, len: 60 }));
    expect(fetched).toEqual([`api/motion/frame?tl=t&clip=m%201&m=${m}&f=12`]);
    await vi.waitFor(() => expect(first.kicks).toEqual([52]));
    const after = frameAt(clips, {}, 69);
    expect([after.pending, after.layers.map((l) => [l.id, l.pic, l.ar])]).toEqual([false, [["m 1", bitmap, 1080 / 1920]]]);
    expect(fetched).toHaveLength(1);
  });

  it("the same film twice at one frame takes two video elements, and waits for their frames", () => {
    const clips = [clip({ id: "a", track: "V1", src: "f", at: 0, len: 50 }), clip({ id: "b", track: "V2", src: "f", at: 0, len: 50 })];
    const got = frameAt(clips, { f: film("f") }, 5);
    const url = new URL("/cache/f.mp4", document.baseURI).href;
    expect([...got.pool.vids.keys()]).toEqual([url, `${url}#1`]);
    expect(got.layers.map((l) => l.pic)).toEqual([got.pool.vids.get(url), got.pool.vids.get(`${url}#1`)]);
    expect([got.pending, got.waiting.size]).toEqual([true, 2]);
  });

  it("the next cut's film is prerolled when it starts within one and a half seconds", () => {
    const sources = { a: still("a"), b: film("b") };
    const clips = [clip({ id: "a", track: "V1", src: "a", at: 0, len: 40 }), clip({ id: "b", track: "V1", src: "b", at: 40, len: 50 })];
    const url = new URL("/cache/b.mp4", document.baseURI).href;
    expect([...frameAt(clips, sources, 2).pool.vids.keys()]).toEqual([]);
    expect([...frameAt(clips, sources, 10).pool.vids.keys()]).toEqual([url]);
  });
});

describe("the pictures' input colour", () => {
  it.each<[string, Partial<Source> | undefined, string]>([
    ["no source", undefined, "back=rec709"],
    ["a compound", { compound: "t2" }, "back=rec709"],
    ["a plain source", {}, "input=rec709"],
    ["a log camera", { colour: "arri_logc3" }, "input=arri_logc3"],
    ["a picture made for the display", { colour: "rec709_display" }, "back=rec709"],
    ["PQ whose colour repeats its transfer", { transfer: "pq", colour: "rec2100_pq" }, "input=rec709"],
    ["HLG named as such", { transfer: "hlg", colour: "rec2100_hlg" }, "input=rec709"],
    ["PQ with another colour", { transfer: "pq", colour: "sony_slog3" }, "input=sony_slog3"],
  ])("%s reads %s", (_, over, want) => {
    expect(inputSpace(over && film("s", over))).toBe(want);
  });

  it("layers carry their source's query only when the project works in a colour space", () => {
    const clips = [clip({ id: "a", track: "V1", src: "f", at: 0, len: 50 })];
    const sources = { f: film("f", { colour: "sony_slog3" }) };
    expect(frameAt(clips, sources, 5).layers[0].input).toBeUndefined();
    expect(frameAt(clips, sources, 5, undefined, true).layers[0].input).toBe("input=sony_slog3");
  });
});

describe("a frame the render cache holds", () => {
  const clips = [clip({ id: "a", track: "V1", src: "f", at: 0, len: 300 })];
  const sources = { f: film("f") };
  const tl = timeline({ id: "t", fps: 25, w: 1920, h: 1080, tracks: [track({ id: "V1", kind: "video" })], clips });
  const segUrl = new URL("/cache/render/s.mp4", document.baseURI).href;
  const clipUrl = new URL("/cache/f.mp4", document.baseURI).href;
  const gather = (r: number, pool: VideoPool, colour = false) =>
    gatherFrame({ view: { tl, sources }, colour, entries: previewLayers(tl, sources), r, playing: false, rate: 1, pool, kick: () => undefined });
  // An element that has its metadata and a frame.
  const loaded = (el: HTMLVideoElement) => Object.defineProperty(el, "readyState", { value: 4, configurable: true });

  beforeEach(async () => {
    vi.useFakeTimers();
    vi.stubGlobal("fetch", async () =>
      Response.json({
        segments: [
          { from: 0, to: 100, hash: "l", state: "live" },
          { from: 100, to: 200, hash: "s", state: "ready", url: "cache/render/s.mp4" },
          { from: 200, to: 250, hash: "m", state: "making" },
          { from: 250, to: 300, hash: "n", state: "ready" },
        ],
      }),
    );
    trackRenderCache(tl);
    await vi.advanceTimersByTimeAsync(300);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [99, clipUrl],
    [100, segUrl],
    [199, segUrl],
    [200, clipUrl],
    [260, clipUrl],
  ])("at frame %i the picture comes from %s", (r, url) => {
    const pool = new VideoPool(() => undefined);
    const got = gather(r, pool);
    expect(got.layers.map((l) => l.pic)).toEqual([pool.vids.get(url)]);
    expect(got.cached ?? false).toBe(url === segUrl);
  });

  it("plays the segment's file from its first frame, in display colour, holding the last drawing until it has a frame", () => {
    const pool = new VideoPool(() => undefined);
    const waiting = gather(150, pool, true);
    expect([waiting.pending, waiting.waiting.size]).toEqual([true, 1]);
    const el = loaded(pool.vids.get(segUrl)!);
    const got = gather(150, pool, true);
    expect([got.pending, got.cached, got.layers[0].input]).toEqual([false, true, undefined]);
    // Frame 150 is 50 frames into the file, a quarter into that frame.
    expect(el.currentTime).toBeCloseTo(50 / 25 + 0.25 / 25);
    expect(pool.vids.has(clipUrl)).toBe(false);
  });

  it("prerolls the next ready segment to its first frame within one and a half seconds, and not further", () => {
    const near = new VideoPool(() => undefined);
    // Its metadata alone: the seek decodes the first frame.
    Object.defineProperty(near.peek(segUrl), "readyState", { value: 1 });
    gather(70, near);
    const el = near.vids.get(segUrl)!;
    expect([el.paused, el.currentTime]).toEqual([true, 0.25 / 25]);
    const far = new VideoPool(() => undefined);
    gather(60, far);
    expect([...far.vids.keys()]).toEqual([clipUrl]);
  });

  it("takes the segment's file from under the page's own project", () => {
    const base = document.createElement("base");
    base.href = "http://localhost:3000/p/p2/";
    document.head.append(base);
    try {
      const pool = new VideoPool(() => undefined);
      gather(150, pool);
      expect([...pool.vids.keys()]).toEqual(["http://localhost:3000/p/p2/cache/render/s.mp4"]);
    } finally {
      base.remove();
    }
  });
});

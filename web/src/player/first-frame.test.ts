import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, source, timeline, track } from "../lib/records.fixture";
import type { Clip, Source } from "../lib/records";
import { previewLayers } from "../preview/layers";
import { askFirstFrame } from "./first-frame";
import { gatherFrame } from "./frame";
import { releaseEarly, VideoPool } from "./video-pool";

const film = (id: string) =>
  source({ id, frames: 500, fps: 25, w: 1920, h: 1080, media: [{ key: "proxy", kind: "video", label: "", v: 1, url: `/cache/${id}.mp4` }] });

const tl = (clips: Clip[]) =>
  timeline({ id: "t", fps: 25, w: 1920, h: 1080, tracks: [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" })], clips });

const videos = () => [...document.querySelectorAll("video")];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  releaseEarly();
  vi.useRealTimers();
});

describe("the first frame's media", () => {
  it("is asked for as the player's frame 0 takes it, and the player's pool takes those elements", () => {
    const sources: Record<string, Source> = { a: film("a"), b: film("b") };
    const timelineOf = tl([
      clip({ id: "1", track: "V1", src: "a", at: 0, len: 25 }),
      clip({ id: "2", track: "V2", src: "a", at: 0, len: 50 }),
      clip({ id: "3", track: "V1", src: "b", at: 25, len: 50 }),
    ]);
    expect(askFirstFrame(timelineOf, sources)).toBeInstanceOf(Promise);
    const asked = videos();
    expect(asked.map((v) => new URL(v.src).pathname)).toEqual(["/cache/a.mp4", "/cache/a.mp4"]);
    const pool = new VideoPool(() => undefined);
    gatherFrame({ view: { tl: timelineOf, sources }, colour: false, entries: previewLayers(timelineOf, sources), r: 0, playing: false, rate: 1, pool, kick: () => undefined });
    // The two uses of a's media are the two asked for; b's preroll is new.
    expect([...pool.vids.values()].slice(0, 2)).toEqual(asked);
    expect(videos()).toHaveLength(3);
    pool.releaseAll();
  });

  it("settles once its videos have their frame, before the wait is up", async () => {
    let settled = false;
    void askFirstFrame(tl([clip({ id: "1", track: "V1", src: "a", at: 0, len: 50 })]), { a: film("a") })!.then(() => (settled = true));
    const [video] = videos();
    Object.defineProperty(video, "readyState", { value: 2 });
    video.dispatchEvent(new Event("loadeddata"));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
  });

  it.each([
    ["before", true],
    ["after", false],
  ])("on a page that draws nothing early, settles once its video has its frame, had %s the page said so", async (_, readyFirst) => {
    let settled = false;
    let said!: (how: undefined) => void;
    const show = new Promise<undefined>((done) => (said = done));
    void askFirstFrame(tl([clip({ id: "1", track: "V1", src: "a", at: 0, len: 50 })]), { a: film("a") }, show)!.then(() => (settled = true));
    const [video] = videos();
    const loaded = () => {
      Object.defineProperty(video, "readyState", { value: 2 });
      video.dispatchEvent(new Event("loadeddata"));
    };
    if (readyFirst) loaded();
    said(undefined);
    await vi.advanceTimersByTimeAsync(0);
    if (!readyFirst) {
      expect(settled).toBe(false);
      loaded();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(settled).toBe(true);
  });

  it.each([
    ["from the media's start is left where it loads", 0, undefined],
    ["from later in its media is sought to that frame", 50, 50 / 25 + 0.25 / 25],
  ])("a clip %s", (_, from, sought) => {
    void askFirstFrame(tl([clip({ id: "1", track: "V1", src: "a", at: 0, in: from, len: 50 })]), { a: film("a") });
    const [video] = videos();
    const times: number[] = [];
    Object.defineProperty(video, "readyState", { value: 1 });
    Object.defineProperty(video, "currentTime", { get: () => 0, set: (t: number) => times.push(t) });
    video.dispatchEvent(new Event("loadedmetadata"));
    expect(times).toEqual(sought === undefined ? [] : [sought]);
  });

  it("asks for nothing without a video at frame 0, and lets go of what no player took", async () => {
    expect(askFirstFrame(tl([clip({ id: "1", track: "V1", src: "a", at: 10, len: 50 })]), { a: film("a") })).toBeUndefined();
    expect(videos()).toHaveLength(0);
    const ready = askFirstFrame(tl([clip({ id: "1", track: "V1", src: "a", at: 0, len: 50 })]), { a: film("a") });
    expect(videos()).toHaveLength(1);
    // A video that never loads holds the page back a moment only.
    await vi.advanceTimersByTimeAsync(200);
    await expect(ready).resolves.toBeUndefined();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(videos()).toHaveLength(0);
  });
});

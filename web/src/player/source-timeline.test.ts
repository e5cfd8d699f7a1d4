import { describe, expect, it } from "vitest";
import type { Source } from "../lib/records";
import { sourceTimeline } from "./source-timeline";

const source = (over: Partial<Source> = {}): Source => ({
  id: "s1", name: "Beach", frames: 240, fps: 25, poster: "", strip: "", lines: [], index: { caption: "", luma: { mean: 0, lo: 0, hi: 0 } },
  media: [{ key: "proxy", kind: "video", label: "", v: 1, url: "cache/s1/proxy.mp4" }], ...over,
});

describe("a source as a timeline", () => {
  it("holds one picture clip and, with sound, one sound clip over the whole source", () => {
    const tl = sourceTimeline(source({ audio: "cache/s1/sound.wav", w: 1280, h: 720 }), 30);
    expect(tl).toMatchObject({ id: "src:s1", name: "Beach", project: "", fps: 25, w: 1280, h: 720, start: 0, markers: [], next: 0 });
    expect(tl.tracks.map((t) => `${t.id}:${t.kind}`)).toEqual(["V1:video", "A1:audio"]);
    expect(tl.clips).toEqual([
      { id: "s-v", track: "V1", src: "s1", media: "proxy", at: 0, in: 0, len: 240 },
      { id: "s-a", track: "A1", src: "s1", media: "", at: 0, in: 0, len: 240 },
    ]);
  });

  it("falls back to the panel's rate, a 1920 × 1080 frame and the plate, and has no sound clip without sound", () => {
    const tl = sourceTimeline(source({ fps: 0, media: [] }), 29.97);
    expect([tl.fps, tl.w, tl.h]).toEqual([29.97, 1920, 1080]);
    expect(tl.clips.map((c) => [c.id, c.media])).toEqual([["s-v", "plate"]]);
  });
});

import { describe, expect, it } from "vitest";
import type { AudioFX, Clip, Timeline } from "../lib/records";
import { clip, source, timeline, track } from "../lib/records.fixture";
import { mixdownUrl, needsMixdown, planSound } from "./sound-plan";

const fps = 25;
const buffer = { duration: 20, length: 20 * 48000, numberOfChannels: 2 };
const media = { frames: 1000, fps };
const sources = {
  s: source({ id: "s", audio: "cache/s/audio.m4a", ...media }),
  t: source({ id: "t", audio: "cache/t/audio.m4a", ...media }),
};
const ready = () => buffer;

function cut(clips: Clip[], tracks = [track({ id: "A1", kind: "audio" }), track({ id: "A2", kind: "audio" })]): Timeline {
  return timeline({ id: "t1", fps, tracks, clips });
}

const sound = (fields: Partial<Clip>) => clip({ id: "c", track: "A1", src: "s", at: 0, len: 100, ...fields });

describe("mixdown address", () => {
  it("hashes the tracks and clips as the backend's cache key expects", () => {
    expect(mixdownUrl(cut([], []))).toBe("api/timelines/t1/mixdown?h=1000685113");
    const fx = [track({ id: "A1", kind: "audio", name: "A1", fx: [{ kind: "eq" } as AudioFX] })];
    expect(mixdownUrl(cut([], fx), "p9")).toBe("api/timelines/t1/mixdown?h=321003887&proposal=p9");
  });

  it.each([
    ["plain clips", cut([sound({})]), false],
    ["a track effect", cut([], [track({ id: "A1", kind: "audio", fx: [{ kind: "eq" } as AudioFX] })]), true],
    ["a panned clip", cut([sound({ pan: -0.5 })]), true],
    ["gain keys", cut([sound({ anim: { gain: [{ f: 0, v: 0 }] } })]), true],
    ["speed keys on sound", cut([sound({ anim: { speed: [{ f: 0, v: 2 }] } })]), true],
    ["speed keys on a frozen clip", cut([sound({ freeze: true, anim: { speed: [{ f: 0, v: 2 }] } })]), false],
  ])("%s", (_, tl, expected) => {
    expect(needsMixdown(tl)).toBe(expected);
  });
});

describe("sound planner", () => {
  it.each([
    ["solo silences the other tracks", [{ id: "A1", solo: true }, { id: "A2" }], ["a"]],
    ["a soloed track that is muted is silent", [{ id: "A1", solo: true, mute: true }, { id: "A2" }], []],
    ["mute alone silences its track", [{ id: "A1" }, { id: "A2", mute: true }], ["a"]],
  ])("%s", (_, tracks, heard) => {
    const tl = cut(
      [sound({ id: "a", track: "A1" }), sound({ id: "b", track: "A2", src: "t" })],
      tracks.map((t) => track({ kind: "audio", ...t })),
    );
    const plan = planSound(tl, sources, 0, ready);
    expect(plan.clips.map((c) => c.address)).toEqual(heard.map((id) => (id === "a" ? "cache/s/audio.m4a" : "cache/t/audio.m4a")));
  });

  it("a −6 dB clip on a +6 dB track plays at unity", () => {
    const tl = cut([sound({ gain: -6 })], [track({ id: "A1", kind: "audio", gain: 6 })]);
    expect(planSound(tl, sources, 0, ready).clips[0].gains).toEqual([{ at: 0, value: 1 }, { at: 4, value: 1 }]);
  });

  it("starting inside a fade-in starts at its level there and ramps to full at its end", () => {
    const tl = cut([sound({ at: 50, in: 10, fade_in: 20 })]);
    const [planned] = planSound(tl, sources, 60, ready).clips;
    expect(planned).toMatchObject({ at: 0, offset: (10 + 10) / fps, duration: 90 / fps, rate: 1 });
    expect(planned.gains).toEqual([{ at: 0, value: 0.5 }, { at: 10 / fps, value: 1 }, { at: 90 / fps, value: 1 }]);
  });

  it("a clip that starts later waits for its time, from its first frame", () => {
    const [planned] = planSound(cut([sound({ at: 50, in: 25 })]), sources, 0, ready).clips;
    expect(planned).toMatchObject({ at: 2, offset: 1, duration: 4 });
  });

  it("a reversed clip plays its reversed buffer from the mirrored offset", () => {
    const [planned] = planSound(cut([sound({ in: 50, len: 100, speed: -1 })]), sources, 25, ready).clips;
    // The source frame at offset 25 is 50 + 100 − 1 − 25 = 124: its mirror in a 20 s buffer.
    expect(planned).toMatchObject({ reversed: true, offset: 20 - 124 / fps - 1 / fps, duration: 75 / fps, rate: 1 });
  });

  it("a fast clip plays its buffer faster over the same span", () => {
    const [planned] = planSound(cut([sound({ len: 50, speed: 2 })]), sources, 0, ready).clips;
    expect(planned).toMatchObject({ rate: 2, duration: 4 });
  });

  it("from after every clip nothing sounds", () => {
    expect(planSound(cut([sound({})]), sources, 100, ready)).toEqual({ clips: [], wanted: [] });
  });

  it("sound not decoded yet is asked for, once, and sits out this play", () => {
    const tl = cut([sound({ id: "a" }), sound({ id: "b", at: 100 })]);
    expect(planSound(tl, sources, 0, () => undefined)).toEqual({ clips: [], wanted: ["cache/s/audio.m4a"] });
  });

  it("a mixdown timeline plays the mixdown from the frame's time once decoded, else the clips without processing", () => {
    const tl = cut([sound({ pan: 0.5 })]);
    const url = mixdownUrl(tl);
    expect(planSound(tl, sources, 50, ready)).toEqual({ mixdown: { address: url, offset: 2 }, clips: [], wanted: [] });
    const first = planSound(tl, sources, 50, (a) => (a === url ? undefined : buffer));
    expect(first.wanted).toEqual([url]);
    expect(first.clips).toHaveLength(1);
  });

  it("a dissolve crossfades both clips over its whole length", () => {
    const tl = cut([sound({ id: "a", in: 50, len: 100 }), sound({ id: "b", at: 100, in: 50, len: 100, dissolve: 20 })]);
    const [a, b] = planSound(tl, sources, 0, ready).clips;
    // a sounds 10 frames past the cut and fades out over the 20; b starts 10 before it and fades in.
    expect(a.duration).toBe(110 / fps);
    expect(a.gains.map((g) => [Math.round(g.at * fps), g.value])).toEqual([[0, 1], [90, 1], [110, 0]]);
    expect(b.at).toBe(90 / fps);
    expect(b.gains.map((g) => [Math.round((g.at - b.at) * fps), g.value])).toEqual([[0, 0], [20, 1], [110, 1]]);
  });
});

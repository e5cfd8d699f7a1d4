import { describe, expect, it } from "vitest";
import type { Clip, Timeline } from "../lib/records";
import { clip as aClip, effect, layer, source, timeline, title, track } from "../lib/records.fixture";
import { blendIndex, blendModes, blendNumber } from "./blend-modes";
import { fitAspect } from "./geometry";
import {
  fadeEnvelope, isLiveFrame, layerAt, layersAt, pairMattes, previewLayers, type LayerEntry, type PreviewLayer,
} from "./layers";

const media = [{ key: "k", kind: "video", label: "", v: 1, url: "/m.mp4" }];
const sources = {
  s: source({ id: "s", frames: 1000, fps: 30, media }),
  bare: source({ id: "bare", frames: 1000, fps: 30 }),
};
const clip = (fields: Partial<Clip>): Clip => aClip({ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100, ...fields });
const tracks = [track({ id: "V1", kind: "video" }), track({ id: "V2", kind: "video" }), track({ id: "A1", kind: "audio" })];
const tl = (clips: Clip[], fields: Partial<Timeline> = {}) => timeline({ fps: 30, tracks, clips, ...fields });
const entry = (c: Clip, fields: Partial<LayerEntry> = {}): LayerEntry => ({ clip: c, a: c.at, b: c.at + c.len, up: 0, down: 0, rank: 0, ...fields });

describe("previewLayers", () => {
  it.each<[string, Clip[], Partial<Timeline>]>([
    ["a clip on a sound track", [clip({ track: "A1" })], {}],
    ["a clip on a track that is off", [clip({})], { tracks: [track({ id: "V1", kind: "video", off: true })] }],
    ["a clip that is off", [clip({ off: true })], {}],
    ["a clip whose source has no media", [clip({ src: "bare" })], {}],
    ["a clip whose source is gone", [clip({ src: "gone" })], {}],
  ])("%s gives no entry", (_, clips, fields) => {
    expect(previewLayers(tl(clips, fields), sources)).toEqual([]);
  });

  it("a title on a video track always gives one, above the tracks below it", () => {
    const entries = previewLayers(tl([clip({ id: "t", track: "V2", src: "", title: title({ text: "Hi" }) }), clip({})]), sources);
    expect(entries.map((e) => [e.clip.id, e.rank])).toEqual([["c", 0], ["t", 1]]);
  });

  it("a dissolve of 10 splits 5 and 5: the incoming clip fades in from 95, the outgoing one stays full to 105", () => {
    const out = clip({ id: "out", in: 100, fade_out: 8 });
    const inc = clip({ id: "in", at: 100, in: 100, dissolve: 10 });
    const [first, second] = previewLayers(tl([inc, out]), sources);
    expect([first.clip.id, first.a, first.b, first.down]).toEqual(["out", 0, 105, 0]);
    expect([second.clip.id, second.a, second.b, second.up]).toEqual(["in", 95, 200, 10]);
    expect([95, 100, 105].map((f) => fadeEnvelope(second, f))).toEqual([0, 0.5, 1]);
  });

  it("an outgoing clip that is off starts no dissolve, and its own fades stand", () => {
    const out = clip({ id: "out", in: 100, off: true });
    const inc = clip({ id: "in", at: 100, in: 100, dissolve: 10, fade_in: 4 });
    expect(previewLayers(tl([out, inc]), sources).map((e) => [e.a, e.up])).toEqual([[100, 4]]);
  });

  it("layersAt keeps the entries over the frame, b excluded", () => {
    const entries = [entry(clip({ id: "a", len: 10 })), entry(clip({ id: "b", at: 10, len: 10 }))];
    expect(layersAt(entries, 9).map((e) => e.clip.id)).toEqual(["a"]);
    expect(layersAt(entries, 10).map((e) => e.clip.id)).toEqual(["b"]);
  });

  it("a fade-out ends at zero on the frame after the clip", () => {
    const e = entry(clip({}), { down: 4 });
    expect([96, 98, 100].map((f) => fadeEnvelope(e, f))).toEqual([1, 0.5, 0]);
  });
});

describe("layerAt", () => {
  const at = (c: Clip, t: number, fields: Partial<LayerEntry> = {}) => layerAt(entry(c, fields), t, 30, undefined, 16 / 9, 1920, 1080);

  it("carries the clip's masks keyed at the clip's frame and its nodes' masks unkeyed; none without masks", () => {
    const mask = { shape: "rect", x: 0.5, y: 0.5, w: 0.2, h: 0.2 };
    const c = clip({
      at: 10, masks: [mask], anim: { "mask0.x": [{ f: 0, v: 0.6 }, { f: 10, v: 1 }] },
      secondaries: [{ grade: { exposure: 1 }, masks: [mask] }, { grade: { exposure: 1 } }],
    });
    const got = at(c, 15)!;
    expect(got.masks?.[0].poly[0][0]).toBeCloseTo(0.7, 9);
    expect(got.secs?.map((n) => n.masks?.[0].poly[0][0])).toEqual([0.4, undefined]);
    expect(at(clip({}), 5)?.masks).toBeUndefined();
  });

  it("the first frame of a fade-in gives no layer; opacity and envelope multiply after it", () => {
    const c = clip({ layer: layer({ opacity: 0.5 }) });
    expect(at(c, 0.9, { up: 10 })).toBeUndefined();
    expect(at(c, 5.5, { up: 10 })?.alpha).toBeCloseTo(0.25, 10);
  });

  it.each([
    ["travels 6 pixels a frame", 6, 0, 2],
    ["travels 400 pixels a frame", 400, 0, 32],
    ["travels 400 pixels a frame turned in x", 400, 30, 8],
    ["travels 2 pixels a frame", 2, 0, 1],
  ])("a moving clip with motion blur 1 that %s gets its samples", (_, pixels, rotX, count) => {
    const c = clip({
      layer: layer({ rot_x: rotX }),
      fx: [effect({ kind: "motion_blur", amount: 1 })],
      anim: { x: [{ f: 0, v: 0 }, { f: 100, v: (100 * pixels) / 1920 }] },
    });
    const xs = at(c, 10, {})!.xs;
    expect(xs).toHaveLength(count);
    if (count > 1) {
      expect(xs[0].x! * 1920).toBeCloseTo(9.5 * pixels, 6);
      expect(xs[count - 1].x! * 1920).toBeCloseTo(10.5 * pixels, 6);
    }
  });

  it("a still clip with motion blur keeps one transform", () => {
    expect(at(clip({ fx: [effect({ kind: "motion_blur", amount: 1 })] }), 10)!.xs).toHaveLength(1);
  });

  it("effects: amounts at the frame, the transform's and unpreviewed kinds left out, the last fill wins", () => {
    const c = clip({
      fx: [
        effect({ kind: "shake", amount: 1 }), effect({ kind: "smooth_slow", amount: 1 }), effect({ kind: "mono", amount: 0 }),
        effect({ kind: "blur", amount: 0.5, size: 3 }), effect({ kind: "fill_blur", amount: 0.2 }), effect({ kind: "fill_blur", amount: 0.7 }),
      ],
      anim: { blur: [{ f: 0, v: 0 }, { f: 20, v: 1 }] },
    });
    const l = at(c, 10)!;
    expect(l.fx).toEqual([expect.objectContaining({ kind: "blur", k: 0.5, size: 3 })]);
    expect(l.fill).toBe(0.7);
    expect(at({ ...c, adjustment: true }, 10)!.fill).toBe(0);
  });

  it("reads the layer's look: crop, corners, tiling, matte, blend; an adjustment layer draws what lies under it", () => {
    const c = clip({ adjustment: true, layer: layer({ crop_l: 0.1, crop_b: 0.2, radius: 0.1, tile: true, matte: "luma", blend: "screen" }) });
    const l = at(c, 3.7)!;
    expect(l).toMatchObject({ crop: [0.1, 0, 1, 0.8], round: 0.1, tile: true, matte: "luma", blend: "screen", under: true, f: 3, id: "c", live: false });
    expect(at(clip({ layer: layer({ matte: "" }) }), 0)).toMatchObject({ matte: undefined, blend: "normal", round: 0, tile: false });
  });
});

describe("pairMattes", () => {
  const l = (id: string, rank: number, matte?: string): PreviewLayer => ({
    id, rank, matte, under: false, ar: 1, xs: [layer()], crop: [0, 0, 1, 1], round: 0, tile: false, alpha: 1, blend: "normal", fx: [], fill: 0, f: 0, live: false,
  });

  it("three tracks, the bottom and middle with mattes: the middle shapes the bottom and is not drawn; the top is", () => {
    const [bottom, middle, top] = [l("b", 0, "alpha"), l("m", 1, "luma"), l("t", 2)];
    const out = pairMattes([bottom, middle, top]);
    expect(out.map((x) => [x.id, x.matteOf?.id])).toEqual([["b", "m"], ["t", undefined]]);
  });

  it("a matte whose track shows nothing leaves its layer unmatted", () => {
    expect(pairMattes([l("b", 0, "alpha"), l("t", 2)]).map((x) => [x.id, x.matteOf?.id])).toEqual([["b", undefined], ["t", undefined]]);
  });

  it("a matte clip faded away is not in the list, so the layer it shapes draws unmatted", () => {
    const shape = clip({ id: "shape", track: "V2" });
    const gone = layerAt(entry(shape, { rank: 1, b: 100, down: 10 }), 100, 30, undefined, 1, 1920, 1080);
    expect(gone).toBeUndefined();
  });
});

describe("small rules", () => {
  it.each([
    [16 / 9, 1920, 1080, [1920, 1080]],
    [2, 1000, 1000, [1000, 500]],
    [0.5, 1000, 1000, [500, 1000]],
    [0, 1920, 1080, [1920, 1080]],
    [Infinity, 1920, 1080, [1920, 1080]],
    [Number.NaN, 640, 480, [640, 480]],
  ])("fitAspect(%s, %s, %s) is %j", (aspect, w, h, want) => {
    expect(fitAspect(aspect, w, h)).toEqual(want);
  });

  it.each([
    [true, 4, 1, 1, false],
    [false, 1, 1, 1, false],
    [false, 2, undefined, 5, true],
    [false, 4, 1.2, 1, true],
    [false, 4, 1.3, 1, false],
  ])("isLiveFrame(seeking %s, ready %s, presented %s, current %s) is %s", (seeking, ready, presented, current, want) => {
    expect(isLiveFrame(seeking, ready, presented, current)).toBe(want);
  });

  it("blend modes keep their numbers; an unknown or missing one is normal", () => {
    expect(blendModes().map((m) => m.label)).toEqual([
      "Normal", "Multiply", "Screen", "Overlay", "Soft light", "Hard light", "Add", "Difference", "Darken", "Lighten",
    ]);
    expect([blendIndex.get("overlay"), blendIndex.get("hard_light"), blendNumber("lighten")]).toEqual([3, 5, 9]);
    expect([blendNumber("glow"), blendNumber(undefined), blendNumber("")]).toEqual([0, 0, 0]);
  });
});

import { describe, expect, it } from "vitest";
import { dominantChannel, effectPlan, effectsInOrder, hexToRgb, hueOf, matteSoftening, needsBackend, trailAction } from "./effects";
import type { EffectItem } from "./layers";

const fx = (kind: string, more: Partial<EffectItem> = {}): EffectItem => ({ kind, k: 1, ...more });

describe("effectsInOrder", () => {
  it("draws the first of each kind in the fixed order, echo last, and leaves other kinds out", () => {
    const list = [fx("echo"), fx("grain"), fx("blur", { k: 0.3 }), fx("chroma_key"), fx("blur", { k: 0.9 }), fx("halation")];
    const drawn = effectsInOrder(list);
    expect(drawn.map((e) => e.kind)).toEqual(["chroma_key", "blur", "grain", "echo"]);
    expect(drawn[1].k).toBe(0.3);
  });

  it("sends a frame to the backend for kinds only it draws, and for an echo while paused", () => {
    expect(needsBackend({ fx: [fx("glow"), fx("echo")] }, true)).toBe(false);
    expect(needsBackend({ fx: [fx("glow"), fx("echo")] }, false)).toBe(true);
    expect(needsBackend({ fx: [fx("glow"), fx("scanlines")] }, true)).toBe(true);
    expect(needsBackend({ fx: [fx("trail")] }, true)).toBe(true);
    expect(needsBackend({ fx: [fx("glow")] }, false)).toBe(false);
  });
});

describe("colours", () => {
  it.each([
    ["#00FF80", [0, 1, 128 / 255]],
    ["#ff0000", [1, 0, 0]],
    ["red", [1, 1, 1]],
    ["#12345", [1, 1, 1]],
    [undefined, [1, 1, 1]],
  ] as const)("hexToRgb(%s)", (text, want) => expect(hexToRgb(text)).toEqual(want));

  it.each([
    [[0, 1, 0], 1],
    [[0.2, 0.3, 1], 2],
    [[1, 0.8, 0], -1], // leads by less than a quarter
    [[0.5, 0.5, 0.5], -1],
    [[0, 0, 0], -1], // black leads with nothing, as the backend keys it
  ] as const)("dominantChannel(%j) is %d", (rgb, want) => expect(dominantChannel([...rgb])).toBe(want));

  it("takes hue in turns, red at 0 and wrapping from magenta", () => {
    expect(hueOf([1, 0, 0])).toBe(0);
    expect(hueOf([0, 0, 1])).toBeCloseTo(2 / 3, 12);
    expect(hueOf([1, 0, 0.5])).toBeCloseTo(11 / 12, 12);
    expect(hueOf([0.4, 0.4, 0.4])).toBe(0);
  });
});

describe("effectPlan", () => {
  const W = 1920;
  const H = 1080;

  it("keys green by channel unless the colour has no lead, which keys by distance", () => {
    const green = effectPlan(fx("chroma_key", { k: 3 }), W, H, 0);
    expect(green).toMatchObject({ pass: { kind: 11, tint: [0, 1, 0], k: 1, d: [0.12, 0], flag: false } });
    expect(effectPlan(fx("chroma_key", { color: "#808080", size: 0.2, no_spill: true }), W, H, 0)).toMatchObject({
      pass: { kind: 18, tint: [128 / 255, 128 / 255, 128 / 255], d: [0.2, 0], flag: true },
    });
    expect(effectPlan(fx("chroma_key", { color: "blue" }), W, H, 0)).toMatchObject({ pass: { kind: 18, tint: [1, 1, 1] } });
  });

  it.each([
    [{}, [0.05, 1, 0.05]],
    [{ high: 0.8 }, [0, 0.8, 0.05]],
    [{ low: 0.3, size: 0.1 }, [0.3, 1, 0.1]],
    [{ low: 0.2, high: 0.6 }, [0.2, 0.6, 0.05]],
  ])("a luma key of %j keeps %j (low, high, soft)", (more, want) => {
    expect(effectPlan(fx("luma_key", more), W, H, 0)).toMatchObject({ pass: { kind: 17, v: want } });
  });

  it("scales reaches with the drawing size", () => {
    expect(effectPlan(fx("blur", { k: 2 }), W, H, 0)).toEqual({ blur: 54 });
    expect(effectPlan(fx("halftone", { size: 0.001 }), W, H, 0)).toMatchObject({ pass: { d: [3, 0] } });
    expect(effectPlan(fx("edges"), W, 1440, 0)).toMatchObject({ pass: { d: [2, 1] } });
    expect(effectPlan(fx("edges"), W, 1439, 0)).toMatchObject({ pass: { d: [1, 1], tinted: false } });
    expect(effectPlan(fx("rgb_split", { angle: 90, k: 0.5 }), 1000, 500, 0)).toMatchObject({ pass: { kind: 4, d: [0, 10] } });
    expect(effectPlan(fx("grain", { k: 0.5 }), W, H, 17)).toMatchObject({ pass: { kind: 6, k: 0.07, frame: 17 } });
  });

  it("takes the backend's zoom samples: one per two pixels of reach, 4 to 32", () => {
    const samples = (k: number, w: number) => (effectPlan(fx("zoom_blur", { k }), w, w, 0) as { pass: { d: number[] } }).pass.d[0];
    expect([samples(0.01, 100), samples(0.5, 100), samples(1, 1000)]).toEqual([4, 7, 32]);
  });

  it("drops a shadow straight down for angle 0 as for 90, black unless coloured", () => {
    const down = effectPlan(fx("shadow"), W, 1000, 0);
    expect(down).toEqual(effectPlan(fx("shadow", { angle: 90 }), W, 1000, 0));
    expect(down).toMatchObject({ shadow: { sigma: 40, lay: { d: [0, 24], tint: [0, 0, 0] } } });
    expect(effectPlan(fx("shadow", { color: "none" }), W, 1000, 0)).toMatchObject({ shadow: { lay: { tint: [0, 0, 0] } } });
    expect(effectPlan(fx("shadow", { color: "#ff0000", angle: 180 }), W, 1000, 0)).toMatchObject({ shadow: { lay: { d: [-24, 0], tint: [1, 0, 0] } } });
  });

  it("glows tinted only with a colour, at 1.6 times its amount", () => {
    expect(effectPlan(fx("glow", { k: 0.5 }), W, 1000, 0)).toMatchObject({ glow: { sigma: 20, add: { kind: 3, k: 0.8, tinted: false } } });
    expect(effectPlan(fx("glow", { color: "#00ff00" }), W, 1000, 0)).toMatchObject({ glow: { add: { tinted: true, tint: [0, 1, 0] } } });
  });
});

describe("matteSoftening", () => {
  it.each([
    [{}, undefined],
    [{ choke: 0.5 }, { sigma: 5, level: 0.05, span: 0.45 }],
    [{ choke: -1, matte_blur: 0.2 }, { sigma: 10, level: 0.5, span: 0.45 }],
    [{ matte_blur: 2 }, { sigma: 20, level: 0, span: 1 }],
  ])("%j", (more, want) => expect(matteSoftening(fx("chroma_key", more), 1000)).toEqual(want));
});

describe("trailAction", () => {
  it.each([
    ["", -1, "a", 0, "start"],
    ["b", 10, "a", 11, "start"], // another clip
    ["a", 10, "a", 9, "start"], // a step back
    ["a", 10, "a", 14, "start"], // a jump past 3 frames
    ["a", 10, "a", 10, "hold"],
    ["a", 10, "a", 13, "add"],
  ] as const)("trail of %s at %d, clip %s at %d: %s", (of, at, id, frame, want) => expect(trailAction(of, at, id, frame)).toBe(want));
});

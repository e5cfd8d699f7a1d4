import { describe, expect, it } from "vitest";
import { clip as aClip } from "../lib/records.fixture";
import type { Clip, Grade } from "../lib/records";
import { curveTable, curveValue, gradeAt } from "./grade";
import { layerAt } from "./layers";

const ramp = (points: [number, number][], n = 101) => Array.from({ length: n }, (_, i) => curveValue(points, i / (n - 1)));

describe("curveValue", () => {
  it("is the identity through the corners and a shift through one point", () => {
    ramp([[0, 0], [1, 1]]).forEach((v, i) => expect(v).toBeCloseTo(i / 100, 12));
    expect(curveValue([[0.5, 0.6]], 0.2)).toBeCloseTo(0.3, 12);
  });

  it("stays flat over a flat stretch and never overshoots a steep rise", () => {
    const flat = ramp([[0, 0], [0.4, 0.5], [0.6, 0.5], [1, 1]]);
    flat.slice(40, 61).forEach((v) => expect(v).toBeCloseTo(0.5, 12));
    for (const points of [[[0, 0], [0.4, 0.5], [0.6, 0.5], [1, 1]], [[0, 0], [0.05, 0.9], [0.1, 1], [1, 1]]] as [number, number][][]) {
      const v = ramp(points, 1001);
      v.slice(1).forEach((x, i) => expect(x).toBeGreaterThanOrEqual(v[i] - 1e-12));
      expect(Math.max(...v)).toBeLessThanOrEqual(1 + 1e-12);
    }
  });
});

describe("curveTable", () => {
  const texel = (t: Float32Array, i: number) => [...t.slice(i * 4, i * 4 + 4)];

  it("is none without points, and a master curve alone bends all three channels", () => {
    expect(curveTable({})).toBeUndefined();
    expect(curveTable({ curves: { m: [], r: [] } })).toBeUndefined();
    const t = curveTable({ curves: { m: [[0, 0.2], [1, 1]] } })!;
    expect(t.length).toBe(4100);
    expect(texel(t, 0).map((v) => +v.toFixed(5))).toEqual([0.2, 0.2, 0.2, 1]);
  });

  it("a red curve alone changes red only, after the master", () => {
    const t = curveTable({ curves: { m: [[0.5, 0.6]], r: [[0, 1], [1, 1]] } })!;
    const mid = texel(t, 512).map((v) => +v.toFixed(4));
    expect(mid).toEqual([1, 0.6, 0.6, 1]);
  });
});

describe("gradeAt and the layer's grade", () => {
  const clip = (fields: Partial<Clip>) => aClip({ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100, ...fields });

  it.each<[string, Grade, boolean]>([
    ["a zero grade draws ungraded", { exposure: 0, lift: [0, 0, 0] }, false],
    ["a LUT alone is a grade", { lut: "a.cube" }, true],
    ["curves alone are a grade", { curves: { m: [[0, 0.1], [1, 1]] } }, true],
    ["a gamma wheel alone is a grade", { gamma: [0, 0, -0.2] }, true],
  ])("%s", (_, grade, graded) => {
    expect(gradeAt(clip({ grade }), 0) !== undefined).toBe(graded);
  });

  it("nodes that are on reach the layer with their modes, and a mix outside 0..1 counts as 1", () => {
    const c = clip({
      secondaries: [
        { grade: { exposure: 1 } },
        { grade: { saturation: -1 }, mode: "parallel", mix: 0.5, invert: true },
        { grade: { hue: 10 }, off: true },
        { grade: { contrast: 1 }, mode: "layer", mix: 1.5 },
      ],
    });
    const layer = layerAt({ clip: c, a: 0, b: 100, up: 0, down: 0, rank: 0 }, 5, 30, undefined, 1, 100, 100)!;
    expect(layer.secs!.map((n) => [n.mode, n.mix, n.invert])).toEqual([[0, 1, false], [1, 0.5, true], [2, 1, false]]);
    expect(layerAt({ clip: clip({ secondaries: [{ grade: {}, off: true }] }), a: 0, b: 100, up: 0, down: 0, rank: 0 }, 5, 30, undefined, 1, 100, 100)!.secs).toBeUndefined();
  });
});

// The preview's maths against the project's independent reference
// (internal/engine/testdata/eval), with the field names mapped to the page's.
import { describe, expect, it } from "vitest";
import vectors from "../../../internal/engine/testdata/eval/vectors.json";
import type { Clip, Layer } from "../lib/records";
import { cornerPoints, layerAt as transformAt, shakeOffsets } from "../lib/timeline";
import { invert3x3, squareToQuad } from "./geometry";
import { cropAt, fadeEnvelope } from "./layers";
import { blendNumber } from "./blend-modes";
import { curveValue, gradeAt, qualifierHue } from "./grade";
import { masksAt } from "./masks";
import { gradeMatrix } from "../lib/timeline";
import { wheelsOf } from "../../browser/grade-reference";
import type { Grade, Qualifier } from "../lib/records";

type Reference = {
  Scale: number; X: number; Y: number; Rot: number; Opacity: number; RotX: number; RotY: number; Persp: number;
  Pin: number[] | null;
};

const toPage = (t: Reference): Layer => ({
  scale: t.Scale, x: t.X, y: t.Y, rot: t.Rot, opacity: t.Opacity, rot_x: t.RotX, rot_y: t.RotY, persp: t.Persp,
  ...(t.Pin ? { pin: t.Pin } : {}),
});

const numbers = (v: unknown): number[] => (Array.isArray(v) ? v.flatMap(numbers) : [v as number]);

// Each number within the reference's tolerance of the case's largest wanted number.
function expectNear(got: unknown, want: unknown, what: string) {
  const g = numbers(got);
  const w = numbers(want);
  expect(g.length, what).toBe(w.length);
  const scale = Math.max(1, ...w.map(Math.abs));
  w.forEach((x, i) => expect(Math.abs(g[i] - x), `number ${i} of ${what}`).toBeLessThanOrEqual(vectors.tolerance * scale));
}

const shown = (c: unknown) => JSON.stringify(c).slice(0, 200);

describe("the reference's cases", () => {
  it("squareToQuad gives each homography", () => {
    for (const c of vectors.homography) expectNear(squareToQuad(c.corners as [number, number][]), c.out, shown(c));
  });

  it("invert3x3 gives each inverse, singular ones included", () => {
    for (const c of vectors.inverse3) expectNear(invert3x3(c.m), c.out, shown(c));
  });

  it("cornersOf gives each picture's corners", () => {
    for (const c of vectors.corners) {
      expectNear(cornerPoints(toPage(c.transform as Reference), c.fw, c.fh, c.W, c.H), c.out, shown(c));
    }
  });

  it("transformAt gives each clip's transform, keys, pins and shake included", () => {
    for (const c of vectors.transform_at) {
      const t = transformAt(c.clip as unknown as Clip, c.f, c.fps);
      const want = toPage(c.out as Reference);
      const fields = ["scale", "x", "y", "rot", "opacity", "rot_x", "rot_y", "persp"] as const;
      expectNear(fields.map((k) => t[k] ?? 0), fields.map((k) => want[k] ?? 0), shown(c));
      expect(t.pin === undefined, shown(c)).toBe(want.pin === undefined);
      if (want.pin) expectNear(t.pin, want.pin, shown(c));
    }
  });

  it("the shake wobble matches", () => {
    for (const c of vectors.shake) expectNear(shakeOffsets(c.t, c.speed), c.out, shown(c));
  });

  it("fadeEnvelope gives each fade", () => {
    for (const c of vectors.fade) {
      const entry = { clip: {} as Clip, a: c.a, b: c.b, up: c.up, down: c.down, rank: 0 };
      expectNear(fadeEnvelope(entry, c.f), c.out, shown(c));
    }
  });

  it("each blend mode's id has the reference's number", () => {
    for (const c of vectors.blend) expect(blendNumber(c.mode), shown(c)).toBe(c.n);
  });

  it("cropAt gives each crop rectangle", () => {
    for (const c of vectors.crop_at) expectNear(cropAt(c.clip as unknown as Clip, c.f), c.out, shown(c));
  });

  it("gradeMatrix gives each colour matrix", () => {
    for (const c of vectors.matrix) expectNear(gradeMatrix((c.grade ?? undefined) as Grade | undefined), c.out, shown(c));
  });

  // The preview's 8-bit buffers hold 0..1, so its wheels end clamped where the reference's run past white.
  it("the wheels give each channel's value, within the preview's range (the shaders' reference in JS)", () => {
    for (const c of vectors.wheels) expectNear(wheelsOf(c.grade as Grade, c.v, c.ch), Math.min(1, Math.max(0, c.out)), shown(c));
  });

  it("curveValue gives each curve at each x", () => {
    for (const c of vectors.curve_at) {
      expectNear(c.x.map((x) => curveValue(c.points as [number, number][], x)), c.out, shown(c));
    }
  });

  it("qualifierHue gives each key's hue range", () => {
    for (const c of vectors.hue_range) expectNear(qualifierHue(c.key as Qualifier), c.out, shown(c));
  });

  it("masksAt gives each mask's outline at its frame, keys included", () => {
    for (const c of vectors.mask_poly) {
      const clip = c.clip as unknown as Clip;
      expectNear(masksAt(clip.masks!, clip, c.f, c.ar)[c.mask].poly, c.out, shown(c));
    }
  });

  it("gradeAt gives each clip's grade, or none", () => {
    for (const c of vectors.grade_at) expect(gradeAt(c.clip as unknown as Clip, c.f), shown(c)).toEqual(c.out ?? undefined);
  });
});

import { describe, expect, it } from "vitest";
import type { Clip, Key } from "../lib/records";
import { addKey, curvePoints, dragKey, easeKey, keySpan, pointerKey, valueY } from "./key-geometry";
import { keyedLabel, keyRowsFor, maskKeyRows, motionKeyRows, pictureKeyRows, putKey } from "./key-rows";

const box = { left: 100, top: 50, width: 200, height: 100 };
const clip = (more: Partial<Clip> = {}): Clip => ({ id: "c1", track: "V1", src: "s1", at: 0, in: 0, len: 11, ...more }) as Clip;
const opacity = pictureKeyRows()[0];

// The curve's y at each of its 201 samples.
const curveYs = (keys: Key[], span: number) => curvePoints(keys, span, opacity).split(" ").map((p) => Number(p.split(",")[1]));

describe("the key graph's geometry", () => {
  it.each([
    // [clip length, pointer x, pointer y, frame, value]
    [11, 200, 100, 5, 0.5],
    [11, 300, 50, 10, 1],
    [11, 20, 400, 0, 0],   // outside the graph: clamped to it
    [1, 139, 75, 0, 0.75], // one frame: span 1, every key on 0 or 1
    [1, 261, 75, 1, 0.75],
  ])("a %i-frame clip, pointer at (%i, %i), gives frame %i value %f", (len, x, y, f, v) => {
    const at = pointerKey(x, y, box, keySpan(len), opacity);
    expect(at.f).toBe(f);
    expect(at.v).toBeCloseTo(v);
  });

  it("puts the row's high at the top and low at the bottom", () => {
    const hue = pictureKeyRows().find((r) => r.key === "hue")!;
    expect([valueY(180, hue), valueY(0, hue), valueY(-180, hue)]).toEqual([0, 50, 100]);
  });

  it("draws an empty list flat at the row's base", () => {
    expect(new Set(curveYs([], 10))).toEqual(new Set([0]));
    const zoom = pictureKeyRows().find((r) => r.key === "scale")!;
    expect(new Set(curvePoints([], 10, zoom).split(" ").map((p) => p.split(",")[1]))).toEqual(new Set(["75"]));
  });

  it("draws a hold key as a step to the next key's frame", () => {
    const ys = curveYs([{ f: 0, v: 1, ease: "hold" }, { f: 10, v: 0 }], 10);
    expect(ys.slice(0, 200).every((y) => y === 0)).toBe(true);
    expect(ys[200]).toBe(100);
  });
});

describe("adding, dragging and easing keys", () => {
  const keys: Key[] = [{ f: 0, v: 0.2 }, { f: 5, v: 0.5, ease: "in" }, { f: 9, v: 0.9 }];

  it("a press on a keyed frame replaces that key and keeps one there", () => {
    const { keys: next, index } = addKey(keys, 5, 0.7);
    expect(next).toEqual([{ f: 0, v: 0.2 }, { f: 5, v: 0.7 }, { f: 9, v: 0.9 }]);
    expect(index).toBe(1);
    expect(addKey(keys, 7, 0.1).index).toBe(2);
  });

  it.each([
    [1, 20, 8],  // past the next key: one frame short of it
    [1, -4, 1],  // past the previous key
    [2, 40, 10], // the last key stops at the span
    [0, -3, 0],
  ])("key %i dragged to frame %i lands on %i", (index, f, landed) => {
    const next = dragKey(keys, index, f, 0.3, 10);
    expect(next[index].f).toBe(landed);
    expect(next.map((k) => k.f)).toEqual([...next.map((k) => k.f)].sort((a, b) => a - b));
  });

  it("a dragged key keeps its ease; Straight drops the ease", () => {
    expect(dragKey(keys, 1, 6, 0.3, 10)[1]).toEqual({ f: 6, v: 0.3, ease: "in" });
    expect(easeKey(keys, 1, "linear")[1]).toEqual({ f: 5, v: 0.5 });
    expect(easeKey(keys, 0, "back")[0]).toEqual({ f: 0, v: 0.2, ease: "back" });
  });

  it("putKey replaces a key at the frame keeping its ease, else inserts in order", () => {
    expect(putKey(keys, 5, 0.1)[1]).toEqual({ f: 5, v: 0.1, ease: "in" });
    expect(putKey(keys, 7, 0.1).map((k) => k.f)).toEqual([0, 5, 7, 9]);
  });
});

describe("the rows a clip offers", () => {
  it("ranges an unbounded motion parameter from its value", () => {
    const params: Array<[string, { type: string; default?: number; label?: string }]> = [
      ["a", { type: "number", default: 0.3 }],
      ["b", { type: "number", label: "Bounce" }],
      ["c", { type: "string" }],
    ];
    const rows = motionKeyRows(clip({ motion: { name: "m", params: { b: 5 } } }), params);
    expect(rows.map((r) => [r.key, r.label, r.low, r.high, r.base])).toEqual([
      ["param:a", "a", 0, 1, 0.3],
      ["param:b", "Bounce", 0, 10, 5],
    ]);
  });

  it("names mask keys by index and field, a polygon's place from −1", () => {
    const rows = maskKeyRows([{ shape: "rect", s: 0 }, { shape: "poly" }]);
    expect(rows.map((r) => r.key).slice(0, 6)).toEqual(["mask0.x", "mask0.y", "mask0.s", "mask0.rot", "mask0.feather", "mask0.opacity"]);
    expect(rows[0]).toMatchObject({ label: "Rectangle 1 · Across", low: 0, high: 1 });
    expect(rows[2]).toMatchObject({ label: "Rectangle 1 · Size", base: 1 });
    expect(rows[7]).toMatchObject({ key: "mask1.y", label: "Shape 2 · Down", low: -1 });
  });

  it("a sound clip gets the sound rows alone; a motion graphic no mask rows", () => {
    const masks = [{ shape: "ellipse" }];
    expect(keyRowsFor(clip({ masks }), true, []).map((r) => r.label)).toEqual(["Volume", "Pan", "Speed"]);
    expect(keyRowsFor(clip({ masks }), false, []).at(-1)?.key).toBe("mask0.opacity");
    const motion = keyRowsFor(clip({ masks, motion: { name: "m" } }), false, [["p", { type: "number" }]]);
    expect(motion[0].key).toBe("param:p");
    expect(motion.at(-1)?.key).toBe("hue");
  });

  it.each([
    ["rot", "Turn"],
    ["pan", "Pan"],
    ["mask0.rot", "Ellipse 1 · Turn"],
    ["mask2.feather", "Shape 3 · Soften"],
    ["pin3y", "Corner 4"],
    ["shake", "Shake"],
    ["steps", "Steps"],
  ])("a keyed %s reads as %s, not by its stored name", (name, label) => {
    expect(keyedLabel(clip({ masks: [{ shape: "ellipse" }] }), name)).toBe(label);
  });
});

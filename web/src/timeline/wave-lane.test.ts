import { describe, expect, it } from "vitest";
import { paintLane, waveBand, type LanePaint } from "./wave-lane";

// A 2D context that records the boxes and columns drawn.
function recorder() {
  const boxes: number[][] = [];
  const columns: number[][] = [];
  const ctx = {
    globalAlpha: 1, fillStyle: "",
    clearRect: () => undefined, beginPath: () => undefined, fill: () => undefined,
    roundRect: (x: number, _y: number, w: number, _h: number, r: number) => boxes.push([x, w, r]),
    fillRect: (x: number, y: number, w: number, h: number) => columns.push([x, y, h, w]),
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, boxes, columns };
}

const paint: LanePaint = { width: 400, height: 42, dpr: 1, o: 0, pad: 0, h: 42, fps: 25, radius: 3, box: "#222", wave: "#fff" };

describe("the wave lane", () => {
  it.each([
    ["on screen near the start", 0, 800, 4000, { o: 0, s: 1600 }],
    ["scrolled: half a viewport before what shows", 2000, 800, 4000, { o: 1600, s: 1600 }],
    ["at the content's end", 3600, 800, 4000, { o: 2400, s: 1600 }],
    ["content narrower than the band", 0, 800, 1000, { o: 0, s: 1000 }],
  ])("covers a band of two viewports %s", (_, scrollLeft, width, parent, want) => {
    expect(waveBand(scrollLeft, width, parent)).toEqual(want);
  });

  it("a clip 0.5 px wide draws a 1-pixel box; one off the band is skipped", () => {
    const { ctx, boxes } = recorder();
    paintLane(ctx, [{ id: "a", x: 10, w: 0.5, inn: 0, len: 1 }, { id: "b", x: 900, w: 10, inn: 0, len: 1 }], new Map(), paint);
    expect(boxes).toEqual([[10, 1, 0.5]]);
  });

  it("draws each device column from the loudest peak it covers, from the clip's first source frame", () => {
    const { ctx, columns } = recorder();
    // 25 peaks a second at 25 fps: one peak a frame; the clip starts at frame 2, 4 px for 4 frames.
    const peaks = new Map([["w", { rate: 25, peaks: [0, 0, 255, 0, 51, 255, 0] }]]);
    paintLane(ctx, [{ id: "a", x: 0, w: 4, inn: 2, len: 4, wave: "w" }], peaks, paint);
    const l = (p: number) => (p / 255) * 21 * 0.92;
    expect(columns.map(([x, , h]) => [x, h])).toEqual([[0, 2 * l(255)], [1, 1], [2, 2 * l(51)], [3, 2 * l(255)]]);
  });

  it("fills neighbouring columns of one height as one rectangle covering the same columns", () => {
    const { ctx, columns } = recorder();
    // Two peaks a device pixel; the clip's 8 columns read 100 100 | 100 0 | 0 0 | 0 200 → 100, 100, 0, 200.
    const peaks = new Map([["w", { rate: 50, peaks: [100, 100, 100, 0, 0, 0, 0, 200] }]]);
    paintLane(ctx, [{ id: "a", x: 0, w: 4, inn: 0, len: 4, wave: "w" }, { id: "b", x: 10, w: 2, inn: 0, len: 2, wave: "w" }], peaks, paint);
    const l = (p: number) => (p / 255) * 21 * 0.92;
    expect(columns).toEqual([
      [0, 21 - l(100), 2 * l(100), 2], [2, 21, 1, 1], [3, 21 - l(200), 2 * l(200), 1],
      // A run never reaches across two clips.
      [10, 21 - l(100), 2 * l(100), 2],
    ]);
  });
});

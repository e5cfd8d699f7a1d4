import { act, cleanup, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { paintLane, WaveLane, waveBand, type LanePaint, type WaveItem, type WaveLaneProps } from "./wave-lane";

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
    ["on screen near the start", 0, 800, 4000, false, { o: 0, s: 1600 }],
    ["scrolled: its left on a step of half a viewport, a quarter before what shows", 2000, 800, 4000, false, { o: 1800, s: 1600 }],
    ["scrolled within that step: the same band", 2399, 800, 4000, false, { o: 1800, s: 1600 }],
    ["scrolled onto the next step", 2400, 800, 4000, false, { o: 2200, s: 1600 }],
    ["at the content's end", 3600, 800, 4000, false, { o: 2400, s: 1600 }],
    ["content narrower than the band", 0, 800, 1000, false, { o: 0, s: 1000 }],
    ["content narrower than the band, in a parent that clips", 0, 800, 1000, true, { o: 0, s: 1600 }],
  ])("covers a band of two viewports %s", (_, scrollLeft, width, parent, clipped, want) => {
    expect(waveBand(scrollLeft, width, parent, clipped)).toEqual(want);
  });

  it("keeps what shows inside the band, with a quarter viewport to spare where the content goes on", () => {
    const v = 700;
    const p = 5000;
    for (let left = 0; left <= p - v; left += 7) {
      const { o, s } = waveBand(left, v, p);
      expect(o === 0 || left - o >= v / 4).toBe(true);
      expect(o + s === p || o + s - (left + v) >= v / 4).toBe(true);
      expect(o + s).toBeLessThanOrEqual(p);
    }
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

describe("the wave lane's canvas", () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  // A lane in an 800 px scroller over 4000 px of content; each paint is the
  // list of box lefts it drew, in canvas pixels.
  function lane(parentKnown = false) {
    const paints: number[][] = [];
    const { ctx, boxes } = recorder();
    ctx.clearRect = () => void paints.push([]);
    ctx.roundRect = (x: number) => void (paints.at(-1)?.push(x), boxes.push([x]));
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(ctx as never);
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    const scroller = document.createElement("div");
    Object.defineProperty(scroller, "clientWidth", { value: 800 });
    const parent = document.createElement("div");
    let parentWidth = 4000;
    Object.defineProperty(parent, "clientWidth", { get: () => parentWidth });
    document.body.append(parent);
    const props = (items: WaveItem[]): WaveLaneProps => ({
      scroll: { current: scroller }, items, top: 0, h: 40, pad: 0, fps: 25, fill: "--f", radius: "3", parentWidth: parentKnown ? parentWidth : undefined,
    });
    const shown = render(createElement(WaveLane, props([])), { container: parent });
    const frame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    return {
      paints,
      frame,
      show: async (items: WaveItem[]) => (shown.rerender(createElement(WaveLane, props(items))), frame()),
      // A zoom in one frame: the content widens, the scroll moves, the clips change.
      zoom: async (width: number, left: number, next: WaveItem[]) => {
        scroller.scrollLeft = left;
        scroller.dispatchEvent(new Event("scroll"));
        parentWidth = width;
        shown.rerender(createElement(WaveLane, props(next)));
        await frame();
      },
      scrollTo: async (left: number) => {
        scroller.scrollLeft = left;
        scroller.dispatchEvent(new Event("scroll"));
        await frame();
      },
    };
  }

  const items = (...xs: number[]): WaveItem[] => xs.map((x, i) => ({ id: `c${i}`, x, w: 100, inn: 0, len: 10 }));

  it("draws again only when the band or the clips change, each time as a fresh drawing would", async () => {
    const l = lane();
    const shownItems = items(100, 1200);
    await l.show(shownItems);
    expect(l.paints).toEqual([[100, 1200]]);
    await l.scrollTo(350);
    await l.show(shownItems);
    expect(l.paints).toHaveLength(1);
    // Past the step of half a viewport the band moves on by one.
    await l.scrollTo(450);
    expect(l.paints.at(-1)).toEqual([100 - 200, 1200 - 200]);
    await l.show(items(150, 1200));
    expect(l.paints.at(-1)).toEqual([150 - 200, 1200 - 200]);
    expect(l.paints).toHaveLength(3);
  });

  it("clears a lane that empties once, wherever it is scrolled after", async () => {
    const l = lane();
    await l.show(items(100));
    await l.show([]);
    expect(l.paints).toEqual([[100], []]);
    await l.scrollTo(1500);
    await l.show([]);
    expect(l.paints).toHaveLength(2);
  });

  it("leaves a cleared empty lane where it is on a scroll, and places it once it has clips", async () => {
    const l = lane();
    await l.show(items(100));
    await l.show([]);
    const canvas = document.querySelector("canvas")!;
    expect(canvas.style.left).toBe("0px");
    await l.scrollTo(1500);
    expect(canvas.style.left).toBe("0px");
    await l.show(items(1600));
    expect(canvas.style.left).toBe("1000px");
    expect(l.paints.at(-1)).toEqual([600]);
  });

  it.each([
    ["read from the layout", false],
    ["given by the caller", true],
  ])("places a band the scroll and the clips change in one frame by the content's new width, %s", async (_, known) => {
    const l = lane(known);
    await l.show(items(100));
    // Read at the scroll, the old 4000 px would hold the band at 2400.
    await l.zoom(8000, 3300, items(3400));
    expect(document.querySelector("canvas")!.style.left).toBe("3000px");
    expect(l.paints.at(-1)).toEqual([400]);
  });
});

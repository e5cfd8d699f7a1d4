import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { edgeScroll, edgeScroller, wheelZoom } from "./scroll-zoom";
import { tickFrames, tickStep } from "./ticks";
import { inWindow, renderWindow } from "./window";

describe("renderWindow", () => {
  it.each([
    [1000, 800, [800, 2200]],
    [0, 2000, [-500, 3000]],
    [1000, 300, [768, 1664]],
    [-40, 600, [-150, 900]],
    [1199, 600, [900, 1950]],
    [1200, 600, [1050, 2100]],
  ])("scrolled %d, %d wide: %j", (scrollLeft, width, want) => {
    expect(renderWindow(scrollLeft, width)).toEqual(want);
  });

  // A zoom lays out every clip the window holds: it keeps a quarter
  // viewport on either side of what shows and no more than a chunk besides.
  it("holds what shows with a quarter viewport on either side, and 1.75 viewports at most", () => {
    const v = 900;
    for (let left = 0; left < 10 * v; left += 13) {
      const [start, end] = renderWindow(left, v);
      expect(left - start).toBeGreaterThanOrEqual(v / 4);
      expect(end - (left + v)).toBeGreaterThanOrEqual(v / 4);
      expect(end - start).toBeLessThanOrEqual(1.75 * v);
    }
  });

  it("a thing touching either end lies in the window", () => {
    expect(inWindow([0, 100], -10, 10)).toBe(true);
    expect(inWindow([0, 100], 100, 5)).toBe(true);
    expect(inWindow([0, 100], -10, 9)).toBe(false);
    expect(inWindow([0, 100], 101, 5)).toBe(false);
  });
});

describe("ticks", () => {
  it.each([
    [30, 1, 150],
    [30, 0.02, 9000],
    [30, 24, 30],
    [59.94, 0.09, 900],
    [23.976, 1, 120],
    [30, 0.001, 36000],
  ])("at %d fps and %d px a frame the step is %d frames", (fps, ppf, want) => {
    expect(tickStep(fps, ppf)).toBe(want);
  });

  it("start at the step before the window and keep clear of the canvas's right end", () => {
    const frames = tickFrames({ from: 400, to: 10_000, ppf: 1, fps: 30, length: 600, canvasWidth: 1000 });
    expect(frames).toEqual([300, 450, 600, 750, 900]);
    expect(frames.at(-1)! + 76).toBeLessThanOrEqual(1000);
  });

  it("stop at the window's end and four steps past the timeline's end", () => {
    expect(tickFrames({ from: -512, to: 500, ppf: 1, fps: 30, length: 10_000, canvasWidth: 20_000 })).toEqual([0, 150, 300, 450]);
    expect(tickFrames({ from: 0, to: 20_000, ppf: 1, fps: 30, length: 100, canvasWidth: 20_000 })).toEqual([0, 150, 300, 450, 600]);
  });
});

// A scroller whose scroll stops at its content's ends, as a browser's does.
function fakeScroller(left: number, right: number, most = 1000) {
  let scroll = 0;
  const listeners: Record<string, (e: unknown) => void> = {};
  const element = {
    get scrollLeft() {
      return scroll;
    },
    set scrollLeft(v: number) {
      scroll = Math.min(most, Math.max(0, v));
    },
    getBoundingClientRect: () => ({ left, right }),
    addEventListener: (kind: string, f: (e: unknown) => void, options: unknown) => {
      listeners[kind] = f;
      expect(options).toEqual({ passive: false });
    },
    removeEventListener: (kind: string) => delete listeners[kind],
  };
  return { element: element as unknown as HTMLElement, listeners };
}

let frames: Array<() => void> = [];
const runFrame = () => {
  const now = frames;
  frames = [];
  now.forEach((f) => f());
};

beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (f: () => void) => frames.push(f));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    frames[id - 1] = () => undefined;
  });
});
afterEach(() => vi.unstubAllGlobals());

describe("edge scroll", () => {
  it.each([
    ["10 px into the right band", 962, 5],
    ["12 px beyond the right edge", 1012, 28],
    ["10 px into the left band", 138, -5],
    ["outside both bands", 500, 0],
  ])("%s steps by %d", (_, x, want) => {
    const { element } = fakeScroller(100, 1000);
    element.scrollLeft = 500;
    edgeScroll(element, x);
    expect(element.scrollLeft - 500).toBe(want);
  });

  it("loops once a frame, calling back after each real move, until the content ends", () => {
    const { element } = fakeScroller(0, 1000, 60);
    const onScroll = vi.fn();
    const edge = edgeScroller(element, onScroll);
    edge.move(1012);
    edge.move(1012);
    expect(frames).toHaveLength(1);
    runFrame();
    expect([element.scrollLeft, onScroll.mock.calls.length]).toEqual([28, 1]);
    runFrame();
    runFrame();
    expect([element.scrollLeft, onScroll.mock.calls.length]).toEqual([60, 3]);
    runFrame();
    expect(onScroll).toHaveBeenCalledTimes(3);
    expect(frames).toHaveLength(0);
  });

  it("ends when the pointer leaves the band and stops on stop", () => {
    const { element } = fakeScroller(0, 1000);
    const onScroll = vi.fn();
    const edge = edgeScroller(element, onScroll);
    edge.move(990);
    runFrame();
    edge.move(500);
    runFrame();
    expect(frames).toHaveLength(0);
    edge.move(990);
    edge.stop();
    runFrame();
    expect(onScroll).toHaveBeenCalledTimes(1);
  });
});

describe("wheelZoom", () => {
  const wheel = (fields: Partial<WheelEvent>) => ({ clientX: 300, deltaY: -100, preventDefault: vi.fn(), ...fields });

  it.each([false, true])("keeps the frame under the pointer under it, with the offset (laid out at once: %s)", (laidOut) => {
    const { element, listeners } = fakeScroller(100, 1100, 100_000);
    const zoomBy = vi.fn((factor: number, _scrollFor: (ppf: number) => number) => 2 * factor);
    wheelZoom(element, (x) => x - 100 + 0, zoomBy, 10, laidOut);
    const e = wheel({ ctrlKey: true });
    listeners.wheel(e);
    expect(e.preventDefault).toHaveBeenCalled();
    expect(zoomBy.mock.calls[0][0]).toBeCloseTo(Math.exp(0.4));
    // A zoom drawn at once is scrolled in the same frame; otherwise on the next.
    expect(frames).toHaveLength(laidOut ? 0 : 1);
    runFrame();
    expect(element.scrollLeft).toBeCloseTo(10 + 200 * 2 * Math.exp(0.4) - 200);
    // The zoom is told the scroll it gets, so it can draw what that scroll shows.
    expect(zoomBy.mock.calls[0][1](2 * Math.exp(0.4))).toBeCloseTo(element.scrollLeft);
  });

  it("leaves a wheel without Ctrl or Cmd alone, and is removed by its answer", () => {
    const { element, listeners } = fakeScroller(0, 1000);
    const zoomBy = vi.fn(() => 1);
    const remove = wheelZoom(element, () => 0, zoomBy);
    const e = wheel({});
    listeners.wheel(e);
    listeners.wheel(wheel({ metaKey: true }));
    expect(e.preventDefault).not.toHaveBeenCalled();
    expect(zoomBy).toHaveBeenCalledTimes(1);
    remove();
    expect(listeners.wheel).toBeUndefined();
  });
});

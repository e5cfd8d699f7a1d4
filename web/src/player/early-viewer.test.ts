import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, source } from "../lib/records.fixture";
import { makeEarlyViewer, takeEarlyViewer } from "./early-viewer";

const made = vi.hoisted(() => ({ comps: [] as Array<{ drawn: unknown[][]; flushed: number; destroyed: boolean }>, gl: true }));

vi.mock("../preview/compositor", () => ({
  PreviewCompositor: class {
    drawn: unknown[][] = [];
    flushed = 0;
    destroyed = false;
    constructor() {
      if (!made.gl) throw new Error("no WebGL2");
      made.comps.push(this);
    }
    draw(layers: unknown[]) {
      this.drawn.push(layers);
      return { x: 0, y: 0, w: 1, h: 1 };
    }
    flush() {
      this.flushed++;
    }
    destroy() {
      this.destroyed = true;
    }
  },
}));

const film = source({ id: "a", frames: 500, fps: 25, w: 1920, h: 1080 });
const warm = () => [{ entry: { clip: clip({ id: "1", track: "V1", src: "a", at: 0, len: 50 }), a: 0, b: 50, up: 0, down: 0, rank: 0 }, src: film, pic: document.createElement("video") }];

beforeEach(() => {
  vi.useFakeTimers();
  made.comps = [];
  made.gl = true;
});
afterEach(() => {
  takeEarlyViewer();
  vi.useRealTimers();
});

describe("the timeline viewer's early canvas", () => {
  it("has drawn the first frame's layers once, sent to the GPU, and goes to the first taker only", () => {
    makeEarlyViewer(warm(), 25, 1920, 1080);
    makeEarlyViewer(warm(), 25, 1920, 1080);
    expect(made.comps).toHaveLength(1);
    expect(made.comps[0].drawn).toHaveLength(1);
    expect(made.comps[0].drawn[0]).toHaveLength(1);
    expect(made.comps[0].flushed).toBe(1);
    const taken = takeEarlyViewer();
    expect(taken?.comp).toBe(made.comps[0]);
    expect(taken?.canvas).toBeInstanceOf(HTMLCanvasElement);
    expect(takeEarlyViewer()).toBeUndefined();
    vi.advanceTimersByTime(60_000);
    expect(made.comps[0].destroyed).toBe(false);
  });

  it("lets its context go when no viewer takes it soon", () => {
    makeEarlyViewer(warm(), 25, 1920, 1080);
    vi.advanceTimersByTime(10_000);
    expect(made.comps[0].destroyed).toBe(true);
    expect(takeEarlyViewer()).toBeUndefined();
  });

  it("is not kept where the window gives no WebGL2", () => {
    made.gl = false;
    makeEarlyViewer(warm(), 25, 1920, 1080);
    expect(takeEarlyViewer()).toBeUndefined();
  });
});

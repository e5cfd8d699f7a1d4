import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { timeline } from "../lib/records.fixture";
import { cacheSegments, nextReadySegment, onCacheChange, readySegmentAt, trackRenderCache, type CacheSegment } from "./render-cache";

const seg = (from: number, to: number, state: CacheSegment["state"], url?: string): CacheSegment => ({ from, to, hash: `${from}`, state, url });

let answers: Array<() => Response>;
const asked: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  answers = [];
  asked.length = 0;
  vi.stubGlobal("fetch", async (address: string) => {
    asked.push(address);
    const next = answers.shift();
    return next ? next() : new Response("404 page not found", { status: 404 });
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const segments = (list: CacheSegment[]) => () => Response.json({ segments: list });

describe("render cache tracker", () => {
  it("asks every 1.5 s while segments are made, then stops; tracking the same object again does not restart", async () => {
    const tl = timeline({ id: "t 1" });
    answers.push(segments([seg(0, 50, "making")]), segments([seg(0, 50, "ready", "cache/render/a.mp4"), seg(50, 80, "live")]));
    const changes = vi.fn();
    const off = onCacheChange(changes);
    trackRenderCache(tl, "p/1");
    trackRenderCache(tl, "p/1");
    await vi.advanceTimersByTimeAsync(300);
    expect(asked).toEqual(["api/timelines/t%201/cache?proposal=p%2F1"]);
    expect(cacheSegments(tl)[0].state).toBe("making");
    await vi.advanceTimersByTimeAsync(1500);
    expect(readySegmentAt(tl, 0)?.url).toBe("cache/render/a.mp4");
    await vi.advanceTimersByTimeAsync(10000);
    expect(asked).toHaveLength(2);
    expect(changes).toHaveBeenCalledTimes(3);
    off();
  });

  it("a failed read asks again after 5 s; another object of the same id gets none of the old answers", async () => {
    const tl = timeline({ id: "t2" });
    trackRenderCache(tl);
    await vi.advanceTimersByTimeAsync(300 + 4999);
    expect(asked).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toHaveLength(2);
    let release!: () => void;
    answers.push(() => Response.json({ segments: [seg(0, 10, "ready", "x")] }));
    const late = new Promise<void>((r) => (release = r));
    vi.stubGlobal("fetch", async () => {
      await late;
      return answers.shift()!();
    });
    await vi.advanceTimersByTimeAsync(5000);
    const edited = timeline({ id: "t2" });
    trackRenderCache(edited);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(cacheSegments(tl)).toEqual([]);
    expect(cacheSegments(edited)).toEqual([]);
  });

  it("stops asking once what is left is ready, live or failed, and keeps the failure's words", async () => {
    const tl = timeline({ id: "t4" });
    const failed: CacheSegment = { ...seg(0, 10, "failed"), error: "no plug-in named blur" };
    answers.push(segments([seg(0, 10, "making"), seg(10, 20, "live")]), segments([failed, seg(10, 20, "live")]));
    trackRenderCache(tl);
    await vi.advanceTimersByTimeAsync(300 + 1500);
    expect(cacheSegments(tl)[0]).toEqual(failed);
    await vi.advanceTimersByTimeAsync(10000);
    expect(asked).toHaveLength(2);
    expect(readySegmentAt(tl, 0)).toBeUndefined();
  });

  it("finds the ready segment over a frame, and the next one within reach", async () => {
    const tl = timeline({ id: "t3" });
    answers.push(segments([seg(100, 200, "ready", "a"), seg(110, 120, "needed"), seg(210, 230, "ready", "b"), seg(230, 260, "ready", "c")]));
    trackRenderCache(tl);
    await vi.advanceTimersByTimeAsync(300);
    expect([100, 199, 200].map((f) => readySegmentAt(tl, f)?.url)).toEqual(["a", "a", undefined]);
    expect(nextReadySegment(tl, 200, 36)?.url).toBe("b");
    expect(nextReadySegment(tl, 200, 10)).toBeUndefined();
  });
});

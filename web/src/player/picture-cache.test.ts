import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PictureCache, steadyRun, type PictureAsk } from "./picture-cache";

// A backend that answers each picture when the test says, and pictures that
// tell whether they were released.
interface Asked {
  url: string;
  answer(status: number, steady?: string): Promise<void>;
}
let asked: Asked[];
let pictures: { url: string; close: ReturnType<typeof vi.fn> }[];

beforeEach(() => {
  asked = [];
  pictures = [];
  vi.stubGlobal("fetch", (url: string) =>
    new Promise<Response>((resolve) => {
      asked.push({
        url,
        answer: async (status, steady) => {
          const headers = steady === undefined ? undefined : { "X-Steady": steady };
          resolve(new Response(status === 200 ? url : "no", { status, headers }));
          // Until the cache has the picture, or has heard of the failure.
          for (let turn = 0; turn < 20 && !(status === 200 ? settled.has(url) : turn > 3); turn++) await flush();
        },
      });
    }),
  );
  vi.stubGlobal("createImageBitmap", async (blob: Blob) => {
    const url = await blob.text();
    const pic = { url, close: vi.fn() };
    pictures.push(pic);
    settled.add(url);
    return pic;
  });
  settled.clear();
});
afterEach(() => vi.unstubAllGlobals());
const settled = new Set<string>();
const flush = () => new Promise((r) => setTimeout(r, 0));

const urls = () => asked.map((a) => a.url.replace("t?x=1&f=", ""));
const onLoad = vi.fn();
const ask = (f: number, more: Partial<PictureAsk> = {}): PictureAsk => ({ base: "t?x=1", f, n: 100, playing: false, onLoad, ...more });
const urlOf = (pic: unknown) => (pic as { url: string } | undefined)?.url;


describe("the backend's pictures", () => {
  it("one answer steady over 0 48 serves frames 0 to 47; 48 is asked anew", async () => {
    const cache = new PictureCache();
    expect(cache.picture(ask(10))).toEqual({ pic: undefined, waiting: true });
    cache.picture(ask(10));
    await asked[0].answer(200, "0 48");
    expect(onLoad).toHaveBeenCalled();
    for (const f of [0, 10, 47]) expect(urlOf(cache.picture(ask(f)).pic)).toBe("t?x=1&f=10");
    expect(cache.picture(ask(48)).waiting).toBe(true);
    expect(urls()).toEqual(["10", "48"]);
  });

  it("paused, a frame on its way shows nothing; playing, the latest earlier picture, with three frames ahead past steady stretches", async () => {
    const cache = new PictureCache();
    cache.picture(ask(2));
    await asked[0].answer(200, "0 5");
    expect(cache.picture(ask(8))).toEqual({ pic: undefined, waiting: true });
    // Ahead of 6: 7, 8 (on its way already) and 9.
    const playing = cache.picture(ask(6, { playing: true }));
    expect([urlOf(playing.pic), playing.waiting]).toEqual(["t?x=1&f=2", false]);
    expect(urls()).toEqual(["2", "8", "6", "7", "9"]);
    // Ahead of 3, the steady stretch to 5 is skipped: 5 is new, 6 and 7 asked.
    cache.picture(ask(3, { playing: true }));
    expect(urls().slice(5)).toEqual(["5"]);
  });

  it("asks no frame outside 0 .. n − 1, even ahead", () => {
    const cache = new PictureCache();
    expect(cache.picture(ask(-1)).waiting).toBe(false);
    cache.picture(ask(10, { n: 10 }));
    cache.picture(ask(8, { n: 10, playing: true }));
    expect(urls()).toEqual(["8", "9"]);
  });

  it("a failed picture is told once, then asked again; playing shows the earlier one meanwhile", async () => {
    const cache = new PictureCache();
    cache.picture(ask(0));
    await asked[0].answer(200);
    cache.picture(ask(3));
    await asked[1].answer(500);
    expect(cache.picture(ask(3))).toEqual({ pic: undefined, waiting: false });
    expect(cache.picture(ask(3)).waiting).toBe(true);
    await asked[2].answer(500);
    expect(urlOf(cache.picture(ask(3, { playing: true })).pic)).toBe("t?x=1&f=0");
    expect(urls()).toEqual(["0", "3", "3"]);
  });

  it("a failed picture wakes the viewer to look again, later after each failure in a row of that frame", async () => {
    const waits: number[] = [];
    const wakes: (() => void)[] = [];
    const cache = new PictureCache((wake, ms) => {
      waits.push(ms);
      wakes.push(wake);
    });
    onLoad.mockClear();
    for (let i = 0; i < 7; i++) {
      cache.picture(ask(3));
      await asked[i].answer(500);
      // The lookup that hears of it draws without; no tick asks again until the wake.
      expect(cache.picture(ask(3)).waiting).toBe(false);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(onLoad).not.toHaveBeenCalled();
    wakes[0]();
    expect(onLoad).toHaveBeenCalledTimes(1);
    cache.picture(ask(3));
    await asked[7].answer(200);
    cache.picture(ask(4));
    await asked[8].answer(500);
    expect(waits.slice(-1)).toEqual([1000]);
    expect(urls()).toEqual(["3", "3", "3", "3", "3", "3", "3", "3", "4"]);
  });

  it("past 120 pictures of one title the oldest is released and asked again when the playhead returns", async () => {
    const cache = new PictureCache();
    for (let f = 0; f <= 120; f++) {
      cache.picture(ask(f, { n: 200 }));
      await asked[f].answer(200);
    }
    expect(pictures[0].close).toHaveBeenCalled();
    expect(pictures[1].close).not.toHaveBeenCalled();
    expect(cache.picture(ask(1, { n: 200 })).waiting).toBe(false);
    expect(cache.picture(ask(0, { n: 200 })).waiting).toBe(true);
    expect(urls().slice(-1)).toEqual(["0"]);
  });

  it("the 25th title trims the cache to 16, releasing the dropped pictures; a late answer for a dropped one is released unseen", async () => {
    const cache = new PictureCache();
    cache.picture(ask(0, { base: "t?x=0" }));
    await asked[0].answer(200);
    cache.picture(ask(0, { base: "t?x=1" }));
    for (let i = 2; i <= 24; i++) cache.picture(ask(0, { base: `t?x=${i}` }));
    expect(cache.size).toBe(16);
    expect(pictures[0].close).toHaveBeenCalled();
    onLoad.mockClear();
    await asked[1].answer(200);
    expect(pictures[1].close).toHaveBeenCalled();
    expect(onLoad).not.toHaveBeenCalled();
  });

  it.each<[string | null, number, [number, number]]>([
    ["0 48", 10, [0, 48]],
    [null, 7, [7, 8]],
    ["soon", 7, [7, 8]],
    ["20 30", 10, [10, 11]],
    ["-3 2", 0, [-3, 2]],
  ])("X-Steady %s around %i holds for %j", (header, k, want) => {
    expect(steadyRun(header, k)).toEqual(want);
  });
});

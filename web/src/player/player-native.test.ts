import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { FakeTiming } from "../fakes/fake-timing";
import { pageViewerKey } from "./native-viewer";
import { Player } from "./player";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown> };
const settle = () => new Promise((r) => setTimeout(r, 0));
const timeline = (w = 1920, h = 1080): Timeline => ({
  id: "t", name: "T", project: "", fps: 25, w, h, start: 0, tracks: [{ id: "V1", kind: "video", name: "V1" }],
  clips: [{ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100 }], markers: [], next: 0, updated: "",
});

let ipc: Array<[string, Record<string, unknown>]>;
let posts: Array<[string, Record<string, unknown>]>;

beforeEach(() => {
  ipc = [];
  posts = [];
  document.elementsFromPoint = () => [];
  vi.stubGlobal("IntersectionObserver", class { observe() {} disconnect() {} });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body));
    posts.push([url, body]);
    const answer = url === "api/view/open" ? { id: "v1", file: "/dev/shm/tulvo-view-x.shm", w: body.w, h: body.h } : { gen: posts.length };
    return new Response(JSON.stringify(answer));
  });
});

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  localStorage.clear();
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

const inTheShell = () =>
  ((window as unknown as { __tulvoShell: Shell }).__tulvoShell = {
    invoke: async (c, a) => {
      ipc.push([c, a as Record<string, unknown>]);
      return c === "viewer_open" ? { deep: false, format: "Bgra8Unorm", hdr: false } : null;
    },
  });

// A player on a 640 × 360 canvas at (10, 20), its view set and drawn once.
async function player(tl = timeline()) {
  const stage = document.createElement("div");
  const canvas = document.createElement("canvas");
  stage.append(canvas);
  document.body.append(stage);
  Object.defineProperties(canvas, { clientWidth: { value: 640 }, clientHeight: { value: 360 } });
  canvas.getBoundingClientRect = () => ({ left: 10, top: 20, width: 640, height: 360 }) as DOMRect;
  const timing = new FakeTiming();
  const p = new Player(canvas, undefined, { timing });
  await settle();
  p.setView({ tl, sources: {} });
  timing.run();
  await settle();
  return { p, stage, timing };
}

const sent = (url: string) => posts.filter(([u]) => u === url).map(([, b]) => b);
const told = (command: string) => ipc.filter(([c]) => c === command).map(([, a]) => a);

describe("a player inside the shell", () => {
  it("has the backend draw its still at the size shown into the viewer placed under the canvas", async () => {
    inTheShell();
    vi.stubGlobal("devicePixelRatio", 2);
    // 640 × 360 CSS pixels at 2× would be 1280 × 720: no more than the timeline's 960 × 540.
    const { p, stage, timing } = await player(timeline(960, 540));
    // No WebGL2 here, yet the player draws.
    expect([stage.hasAttribute("data-native"), p.drawing]).toEqual([true, "ready"]);
    expect(sent("api/view/open")).toEqual([{ w: 960, h: 540, hdr: false }]);
    expect(told("viewer_place")[0]).toMatchObject({ x: 10, y: 20, w: 640, h: 360, scale: 2, shown: true });
    p.seek(7);
    timing.run();
    await settle();
    expect(sent("api/view/show").map((b) => b.at)).toEqual([0, 7]);
    expect(told("viewer_frame").at(-1)).toMatchObject({ frame: 7, dir: 0 });
    expect(p.onSurface).toBe(true);
    expect(p.grab()).toBe("api/frame?tl=t&at=7&w=960");
    p.destroy();
    expect(told("viewer_close")).toHaveLength(1);
    expect(sent("api/view/close")).toEqual([{ id: "v1" }]);
  });

  it("asks for one play and names each new frame once, then a still where it stopped", async () => {
    inTheShell();
    const { p, timing } = await player();
    p.seek(10);
    timing.run();
    await settle();
    p.play(2);
    timing.run();
    await settle();
    timing.run(100); // 0.1 s at 25 fps × 2: frame 15
    timing.run();
    timing.run(20);
    await settle();
    expect(sent("api/view/play")).toEqual([{ id: "v1", tl: "t", timeline: p.view?.tl, at: 10, speed: 2 }]);
    expect(told("viewer_frame").filter((a) => a.dir === 1).map((a) => a.frame)).toEqual([10, 15, 16]);
    p.stop();
    timing.run();
    await settle();
    expect(sent("api/view/show").at(-1)?.at).toBe(16);
    p.destroy();
  });

  it.each([
    ["outside the shell", () => undefined],
    ["with the page's viewer chosen", () => (inTheShell(), localStorage.setItem(pageViewerKey, "1"))],
  ])("draws in the page %s", async (_, setUp) => {
    setUp();
    const { p, stage } = await player();
    const outcome = [stage.hasAttribute("data-native"), p.onSurface, p.drawing, posts, told("viewer_open")];
    expect(outcome).toEqual([false, false, "none", [], []]);
    p.destroy();
  });
});

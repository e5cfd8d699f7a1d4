import { afterEach, describe, expect, it, vi } from "vitest";
import { backdropColour, countNativeViewer, postJson, watchMove } from "./native-utils";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown> };
const install = (shell: Shell) => ((window as unknown as { __tulvoShell: Shell }).__tulvoShell = shell);

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// An observer the test fires by hand, as the browser would.
class FakeObserver {
  static made: FakeObserver[] = [];
  observed: Element[] = [];
  disconnected = false;
  constructor(
    readonly fire: (entries: Array<{ intersectionRatio: number }>) => void,
    readonly options: { rootMargin: string; threshold: number },
  ) {
    FakeObserver.made.push(this);
  }
  observe(el: Element) {
    this.observed.push(el);
  }
  disconnect() {
    this.disconnected = true;
  }
}

function boxed(box: { x: number; y: number; w: number; h: number }) {
  const el = document.createElement("div");
  el.getBoundingClientRect = () =>
    ({ x: box.x, y: box.y, left: box.x, top: box.y, width: box.w, height: box.h, right: box.x + box.w, bottom: box.y + box.h }) as DOMRect;
  return el;
}

describe("watchMove", () => {
  it("cuts the viewport to the box and calls onMove once when the box moves", () => {
    FakeObserver.made = [];
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    Object.defineProperty(document.documentElement, "clientWidth", { value: 1000, configurable: true });
    Object.defineProperty(document.documentElement, "clientHeight", { value: 800, configurable: true });
    const box = { x: 10.6, y: 20, w: 100, h: 50 };
    const el = boxed(box);
    const moved = vi.fn();
    const stop = watchMove(el, moved);
    const [first] = FakeObserver.made;
    expect(first.options.rootMargin).toBe("-20px -889px -730px -10px");
    expect(first.options.threshold).toBe(1);
    first.fire([{ intersectionRatio: 1 }]);
    expect(moved).not.toHaveBeenCalled();
    box.x = 11.6;
    first.fire([{ intersectionRatio: 1 }]);
    expect(moved).toHaveBeenCalledTimes(1);
    expect(first.disconnected).toBe(true);
    expect(FakeObserver.made).toHaveLength(2);
    stop();
    expect(FakeObserver.made[1].disconnected).toBe(true);
  });

  it("watches no box without size, and looks again after 1 s at an element out of sight", () => {
    vi.useFakeTimers();
    FakeObserver.made = [];
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    watchMove(boxed({ x: 0, y: 0, w: 0, h: 40 }), vi.fn());
    expect(FakeObserver.made).toHaveLength(0);
    const moved = vi.fn();
    watchMove(boxed({ x: 5000, y: 0, w: 10, h: 10 }), moved);
    FakeObserver.made[0].fire([]);
    expect(FakeObserver.made).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(FakeObserver.made[1].options.threshold).toBe(1e-7);
    // Seen partly at first: the watch settles on that ratio without a call.
    FakeObserver.made[1].fire([{ intersectionRatio: 0.4 }]);
    expect(FakeObserver.made[2].options.threshold).toBe(0.4);
    FakeObserver.made[2].fire([{ intersectionRatio: 0.4 }]);
    FakeObserver.made[2].fire([{ intersectionRatio: 0.5 }]);
    expect(moved).toHaveBeenCalledTimes(1);
  });
});

describe("postJson", () => {
  it("sends JSON and throws a failed answer's text as it is", async () => {
    const seen: RequestInit[] = [];
    vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
      seen.push(init);
      return new Response('{"error":"no such view"}', { status: 404 });
    });
    await expect(postJson("api/view/show", { id: "v1" })).rejects.toThrow('{"error":"no such view"}');
    expect(seen[0].headers).toEqual({ "content-type": "application/json" });
    expect(seen[0].body).toBe('{"id":"v1"}');
  });
});

describe("the count of native viewers", () => {
  it("marks the root while any is open and sends the theme's backdrop", async () => {
    const calls: unknown[] = [];
    install({ invoke: async (c, a) => void calls.push([c, a]) });
    document.body.style.setProperty("--bg", "#1A2b3c");
    countNativeViewer(1);
    countNativeViewer(1);
    countNativeViewer(-1);
    expect(document.documentElement.hasAttribute("data-native-viewer")).toBe(true);
    document.documentElement.setAttribute("data-theme", "light");
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toEqual([
      ["viewer_backdrop", { r: 0x1a, g: 0x2b, b: 0x3c }],
      ["viewer_backdrop", { r: 0x1a, g: 0x2b, b: 0x3c }],
    ]);
    countNativeViewer(-1);
    expect(document.documentElement.hasAttribute("data-native-viewer")).toBe(false);
    document.documentElement.setAttribute("data-theme", "dark");
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toHaveLength(2);
  });

  it.each([
    ["#123456", { r: 0x12, g: 0x34, b: 0x56 }],
    [" #abcDEF", { r: 0xab, g: 0xcd, b: 0xef }],
    ["#123", undefined],
    ["rgb(1, 2, 3)", undefined],
    ["", undefined],
  ])("reads the backdrop %j", (value, colour) => expect(backdropColour(value)).toEqual(colour));
});

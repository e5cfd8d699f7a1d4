import { afterEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records.gen";
import { currentNotices, dismiss } from "../kit/notices";
import { backendRestartedEvent } from "../lib/shell";
import { frameSize, markUnderNative, pageViewerKey, ViewerClient } from "./native-viewer";

type Shell = { invoke: (command: string, args?: unknown) => Promise<unknown> };
const install = (shell: Shell) => ((window as unknown as { __tulvoShell: Shell }).__tulvoShell = shell);
const settle = () => new Promise((r) => setTimeout(r, 0));
const timeline = (id = "t1") => ({ id }) as Timeline;

afterEach(() => {
  delete (window as unknown as { __tulvoShell?: Shell }).__tulvoShell;
  delete (window as unknown as { __tulvoViewer?: string }).__tulvoViewer;
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// The shell's and the backend's sides, recording what reaches them; a show
// answer can be held back to stand for a request in flight.
function rig() {
  const ipc: Array<[string, Record<string, unknown>]> = [];
  const posts: Array<[string, Record<string, unknown>]> = [];
  const held: Array<() => void> = [];
  let hold = false;
  let views = 0;
  let gen = 0;
  document.elementsFromPoint = () => [];
  install({
    invoke: async (c, a) => {
      ipc.push([c, a as Record<string, unknown>]);
      return c === "viewer_open" ? { deep: false, format: "Bgra8Unorm", hdr: false } : null;
    },
  });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body));
    posts.push([url, body]);
    if (hold && url === "api/view/show") await new Promise<void>((r) => held.push(r));
    const answer =
      url === "api/view/open"
        ? { id: "v" + ++views, file: "/dev/shm/tulvo-view-1-" + views + ".shm", w: body.w, h: body.h, form: "rgb48le", slots: 12 }
        : url === "api/view/close"
          ? {}
          : { gen: ++gen, frame: body.at };
    return new Response(JSON.stringify(answer));
  });
  return { ipc, posts, held, hold: (on: boolean) => void (hold = on) };
}

async function opened() {
  const client = await ViewerClient.open();
  if (!client) throw new Error("no client");
  client.place({ x: 10, y: 20, w: 320, h: 180 }, 320, 180, true, document.body);
  await settle();
  return client;
}

describe("frameSize", () => {
  it.each([
    [15, 9, 16, 16],
    [101, 57, 102, 58],
    [1920, 1080, 1920, 1080],
  ])("%i × %i asks for %i × %i", (w, h, fw, fh) => expect(frameSize(w, h)).toEqual({ w: fw, h: fh }));
});

describe("ViewerClient", () => {
  it("is none outside the shell, with the page's viewer chosen, or when the shell fails", async () => {
    expect(await ViewerClient.open()).toBeUndefined();
    install({ invoke: async () => null });
    localStorage.setItem(pageViewerKey, "1");
    expect(await ViewerClient.open()).toBeUndefined();
    localStorage.clear();
    install({ invoke: async () => Promise.reject("the display takes no form the viewer draws") });
    expect(await ViewerClient.open()).toBeUndefined();
    expect((window as unknown as { __tulvoViewer?: string }).__tulvoViewer).toBe("the display takes no form the viewer draws");
    // The artist is told once that the page draws the picture itself.
    await ViewerClient.open();
    expect(currentNotices().map((n) => n.title)).toEqual(["The picture is drawn in the page"]);
    currentNotices().forEach((n) => dismiss(n.id));
  });

  it("attaches again to a new view with the frame it showed once the backend has started again", async () => {
    const r = rig();
    const client = await opened();
    const gone = await opened();
    gone.close();
    client.show(timeline(), 7);
    await settle();
    r.posts.length = 0;
    r.ipc.length = 0;
    window.dispatchEvent(new Event(backendRestartedEvent));
    await settle();
    await settle();
    expect(r.posts.map(([u, b]) => [u, b.id ?? `${b.w}x${b.h}`])).toEqual([
      ["api/view/open", "320x180"],
      ["api/view/show", "v3"],
    ]);
    expect(r.posts[1][1].at).toBe(7);
    expect(r.ipc.map(([c, a]) => [c, a.id])).toEqual([
      ["viewer_attach", client.id],
      ["viewer_frame", client.id],
    ]);
    client.close();
  });

  it("opens a view at the size shown, attaches it, shows the frame and tells the shell", async () => {
    const r = rig();
    const client = await opened();
    const t = timeline();
    client.show(t, 12);
    await settle();
    expect(r.posts.map(([u]) => u)).toEqual(["api/view/open", "api/view/show"]);
    expect(r.posts[0][1]).toEqual({ w: 320, h: 180, hdr: false });
    expect(r.posts[1][1]).toEqual({ id: "v1", tl: "t1", timeline: t, at: 12 });
    expect(r.ipc.map(([c]) => c)).toEqual(["viewer_open", "viewer_place", "viewer_attach", "viewer_frame"]);
    expect(r.ipc[2][1]).toEqual({ id: client.id, file: "/dev/shm/tulvo-view-1-1.shm" });
    expect(r.ipc[3][1]).toEqual({ id: client.id, ask: 1, frame: 12, dir: 0 });
    // The same still again sends nothing; a new timeline object redraws.
    client.show(t, 12);
    await settle();
    expect(r.posts).toHaveLength(2);
    client.show(timeline(), 12);
    await settle();
    expect(r.posts).toHaveLength(3);
    // A placement already sent is not sent again.
    client.place({ x: 10.2, y: 20, w: 320, h: 180 }, 320, 180, true, document.body);
    expect(r.ipc.filter(([c]) => c === "viewer_place")).toHaveLength(1);
    client.close();
  });

  it("sends only the last frame wanted after a request in flight", async () => {
    const r = rig();
    const client = await opened();
    const t = timeline();
    r.hold(true);
    client.show(t, 1);
    await settle();
    client.show(t, 2);
    client.show(t, 3);
    r.hold(false);
    r.held.forEach((go) => go());
    await settle();
    await settle();
    expect(r.posts.filter(([u]) => u === "api/view/show").map(([, b]) => b.at)).toEqual([1, 3]);
    client.close();
  });

  it("replaces the view 150 ms after the size changes and closes the old one", async () => {
    const r = rig();
    const client = await opened();
    client.play(timeline(), 0, 1);
    await settle();
    vi.useFakeTimers();
    client.place({ x: 10, y: 20, w: 640, h: 360 }, 640, 360, true, document.body);
    expect(r.posts.filter(([u]) => u === "api/view/open")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(150);
    vi.useRealTimers();
    await settle();
    expect(r.posts.map(([u, b]) => [u, b.id ?? `${b.w}x${b.h}`])).toEqual([
      ["api/view/open", "320x180"],
      ["api/view/play", "v1"],
      ["api/view/open", "640x360"],
      ["api/view/close", "v1"],
      ["api/view/play", "v2"],
    ]);
    client.at(5, 1);
    client.at(5, 1);
    expect(r.ipc.filter(([c]) => c === "viewer_frame")).toEqual([["viewer_frame", { id: client.id, ask: 2, frame: 5, dir: 1 }]]);
    client.close();
    expect(r.posts.at(-1)).toEqual(["api/view/close", { id: "v2" }]);
  });

  it("keeps the marks of elements under either of two stages until each is gone", () => {
    document.body.innerHTML = '<div id="panel"><div id="stage"></div></div><div id="other"><div id="stage2"></div></div>';
    const panel = document.getElementById("panel")!;
    const other = document.getElementById("other")!;
    const stage = document.getElementById("stage")!;
    const stage2 = document.getElementById("stage2")!;
    stage.getBoundingClientRect = stage2.getBoundingClientRect = () => ({ left: 0, top: 0, width: 10, height: 10 }) as DOMRect;
    let under = [stage, panel];
    document.elementsFromPoint = () => [...under, document.body, document.documentElement];
    const a = {} as ViewerClient, b = {} as ViewerClient;
    markUnderNative(a, stage);
    under = [stage2, other];
    markUnderNative(b, stage2);
    expect([panel.hasAttribute("data-under-native"), other.hasAttribute("data-under-native")]).toEqual([true, true]);
    expect(document.body.hasAttribute("data-under-native")).toBe(false);
    markUnderNative(a, undefined);
    expect([panel.hasAttribute("data-under-native"), other.hasAttribute("data-under-native")]).toEqual([false, true]);
    markUnderNative(b, undefined);
    expect(other.hasAttribute("data-under-native")).toBe(false);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, timeline } from "../lib/records.fixture";
import { sashSize } from "./sash-size";

const cut = timeline({ id: "t1", clips: [clip({ id: "c1", track: "V1", len: 10 })] });

// Each fresh page imports the page's modules anew, which takes seconds on a
// busy machine.
vi.setConfig({ testTimeout: 30_000 });

// The store reads storage once, as a fresh page does.
async function freshPage(storage: Record<string, string> = {}) {
  vi.resetModules();
  localStorage.clear();
  for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  const store = await import("./lite-store");
  const { LitePage } = await import("./lite-page");
  const { merge: mergeFresh, initialState: fresh } = await import("../state/store");
  mergeFresh({ ...fresh(), tl: cut });
  return { store, LitePage };
}

// The panels measure themselves; jsdom has no layout to watch.
beforeEach(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the handles' sizes", () => {
  const page = (width: number, height = 800) => ({ left: 0, top: 0, right: width, bottom: height });
  it.each<[string, Parameters<typeof sashSize>, number]>([
    ["the left column follows the pointer", ["left", page(1600), 333.4, 0], 333],
    ["left stops at a third of a 900 px page", ["left", page(900), 600, 0], 300],
    ["left never goes under 200 px", ["left", page(1600), 20, 0], 200],
    ["on a 540 px page left stays at 200 px", ["left", page(540), 400, 0], 200],
    ["left stops at 520 px on a wide page", ["left", page(3000), 900, 0], 520],
    ["the chat column is measured from the right edge", ["right", page(1600), 1250, 0], 350],
    ["right stops at the page width / 2.5", ["right", page(1000), 100, 0], 400],
    ["right never goes under 260 px", ["right", page(1600), 1500, 0], 260],
    ["the timeline row is measured from the bottom", ["track", page(1600, 900), 0, 600], 300],
    ["track leaves 220 px above it", ["track", page(1600, 500), 0, 10], 280],
    ["on a short page track stays at 140 px", ["track", page(1600, 300), 0, 10], 140],
  ])("%s", (_name, args, size) => {
    expect(sashSize(...args)).toBe(size);
  });
});

describe("the Lite store", () => {
  it.each<[string, Record<string, string>, boolean]>([
    ["the chat shows with nothing stored", {}, true],
    ["it stays hidden when stored off", { "tulvo-editor:lite-chat": "off" }, false],
    ["it shows when stored on", { "tulvo-editor:lite-chat": "on" }, true],
  ])("%s", async (_name, storage, chat) => {
    const { store } = await freshPage(storage);
    expect(store.liteNow().chat).toBe(chat);
  });

  it("takes only whole sizes of the three handles from storage, and nothing from a broken value", async () => {
    const { store } = await freshPage({ "tulvo-editor:lite-sizes": JSON.stringify({ left: 250, right: 300.5, track: "9", other: 3 }) });
    expect(store.liteNow().sizes).toEqual({ left: 250 });
    expect(store.readSizes("{left")).toEqual({});
    expect(store.readSizes("[1]")).toEqual({});
  });

  it("storage that cannot be read or written leaves the chat showing and the choice in the page", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.resetModules();
    const store = await import("./lite-store");
    expect(store.liteNow()).toMatchObject({ chat: true, sizes: {} });
    store.setLiteChat(false);
    store.setLiteSizes({ left: 210 });
    expect(store.liteNow()).toMatchObject({ chat: false, sizes: { left: 210 } });
  });

  it("the chat choice and the sizes survive a reload", async () => {
    const first = await freshPage();
    first.store.setLiteChat(false);
    first.store.setLiteSizes({ track: 200 });
    vi.resetModules();
    const again = await import("./lite-store");
    expect(again.liteNow()).toMatchObject({ chat: false, sizes: { track: 200 } });
  });
});

describe("the Lite page", () => {
  it("lays out Add, Picture, Timeline and the chat, and hiding the chat takes its column and handle away", async () => {
    const { store, LitePage } = await freshPage();
    const { container } = render(<LitePage live />);
    // The chat panel names its own region "Chat" inside the column.
    for (const name of ["Add", "Picture", "Timeline", "Chat"]) expect(screen.getAllByRole("region", { name })[0].parentElement).toBe(container.firstElementChild);
    expect([...container.querySelectorAll("[data-sash]")].map((s) => s.getAttribute("data-sash"))).toEqual(["left", "track", "right"]);
    act(() => store.setLiteChat(false));
    expect(screen.queryByRole("region", { name: "Chat" })).toBeNull();
    expect(container.querySelector('[data-sash="right"]')).toBeNull();
  });

  it("a drag stores the size as the page's custom property; a double-click brings back the default", async () => {
    const { store, LitePage } = await freshPage({ "tulvo-editor:lite-sizes": JSON.stringify({ right: 320 }) });
    const { container } = render(<LitePage live />);
    const grid = container.firstElementChild as HTMLElement;
    vi.spyOn(grid, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 } as DOMRect);
    const sash = container.querySelector('[data-sash="track"]')!;
    fireEvent.pointerDown(sash, { button: 0 });
    expect(document.body.style.cursor).toBe("row-resize");
    act(() => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: 10, clientY: 560 })));
    expect(grid.style.getPropertyValue("--lite-track")).toBe("240px");
    expect(grid.style.getPropertyValue("--lite-right")).toBe("320px");
    expect(JSON.parse(localStorage.getItem("tulvo-editor:lite-sizes")!)).toEqual({ right: 320, track: 240 });
    act(() => void window.dispatchEvent(new MouseEvent("pointerup")));
    expect(document.body.style.cursor).toBe("");
    act(() => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: 10, clientY: 400 })));
    expect(grid.style.getPropertyValue("--lite-track")).toBe("240px");
    fireEvent.doubleClick(sash);
    expect(grid.style.getPropertyValue("--lite-track")).toBe("");
    expect(store.liteNow().sizes).toEqual({ right: 320 });
  });

  it("the chat's panel mounts only while the page is live", async () => {
    const { LitePage } = await freshPage();
    render(<LitePage live={false} />);
    expect(screen.getByRole("region", { name: "Chat" }).childElementCount).toBe(0);
  });

  it("export with an empty timeline opens nothing and says why", async () => {
    const { store } = await freshPage();
    const { merge: mergeFresh } = await import("../state/store");
    const { currentNotices: notices } = await import("../kit/notices");
    mergeFresh({ tl: { ...cut, clips: [] } });
    store.exportOrSay();
    expect(store.liteNow().exporting).toBe(false);
    expect(notices().map((n) => [n.title, n.description])).toEqual([["Nothing to export yet", "Put a clip on the timeline first."]]);
    mergeFresh({ tl: cut });
    store.exportOrSay();
    expect(store.liteNow().exporting).toBe(true);
  });
});

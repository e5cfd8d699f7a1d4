import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { Dock, hidePanel, isPanelVisible, PanelsMenu, panelsMenuEntries, resetLayout, showPanel, tellFirstPicture, type DockDef } from "./dock";
import { layoutKey, readLayout, writeLayout } from "./layouts";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
});

const def: DockDef = {
  page: "edit",
  panels: ["media", "viewer", "source", "chat"].map((id) => ({ id, title: id, draw: (live) => <p>{`${id} ${live}`}</p> })),
  build: ({ add }) => {
    add("media");
    add("viewer", { direction: "right" });
    add("source", { referencePanel: "viewer", direction: "within" });
    add("chat", { direction: "right" });
  },
  shipped: [["media"], ["viewer", "source"], ["chat"]],
};

const stored = () => readLayout("edit", def.shipped);
const settle = () => act(() => vi.advanceTimersByTimeAsync(400));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("dock", () => {
  it("builds the default layout, draws the panels and saves it as not the artist's", async () => {
    const { container } = render(<Dock def={def} />);
    await settle();
    expect(container.textContent).toContain("chat");
    expect(isPanelVisible("edit", "chat")).toBe(true);
    showPanel("edit", "chat");
    await settle();
    expect(stored()).toMatchObject({ own: false });
  });

  it("hiding chat or source never marks the layout as the artist's; hiding another panel does", async () => {
    render(<Dock def={def} />);
    await settle();
    hidePanel("edit", "chat");
    hidePanel("edit", "source");
    await settle();
    expect(isPanelVisible("edit", "chat")).toBe(false);
    expect(stored()?.own).toBe(false);
    const media = panelsMenuEntries("edit").find((e) => e !== "sep" && e.label === "media") as { select: () => void };
    media.select();
    await settle();
    expect(isPanelVisible("edit", "media")).toBe(false);
    expect(stored()?.own).toBe(true);
  });

  it("takes the dock built before the editor for its page whole, its frame gone; none is built once the page builds its own", async () => {
    // A page that has built no dock yet.
    vi.resetModules();
    const { buildEarlyDock } = await import("./early-dock");
    const { Dock } = await import("./dock");
    const building = buildEarlyDock(def);
    // Its panels a task each, and the frames the dock's size watchers take.
    await vi.advanceTimersByTimeAsync(200);
    const early = (await building)!;
    expect(early.api.panels.map((p) => p.id)).toEqual(["media", "viewer", "source", "chat"]);
    expect(document.querySelectorAll("body > .tulvo-dock")).toHaveLength(1);
    const media = render(<Dock def={{ ...def, page: "media" }} />);
    await settle();
    expect(media.container.querySelector(".dock-frame")).not.toBe(early.holder);
    media.unmount();
    const { container } = render(<Dock def={def} />);
    await settle();
    expect(container.querySelector(".dock-frame")).toBe(early.holder);
    expect(early.bodies.viewer.textContent).toBe("viewer true");
    expect(document.querySelectorAll("body > .tulvo-dock")).toHaveLength(0);
    expect(await buildEarlyDock(def)).toBeUndefined();
    expect(document.querySelectorAll("body > .tulvo-dock")).toHaveLength(0);
  });

  it("a dock taken while it is still being built is finished by the taker", async () => {
    vi.resetModules();
    const { buildEarlyDock } = await import("./early-dock");
    const { Dock, isPanelVisible: visible } = await import("./dock");
    const building = buildEarlyDock(def);
    const { container } = render(<Dock def={def} />);
    await settle();
    expect(await building).toBeUndefined();
    // The viewer's tab is behind the source's, added after it.
    expect(["media", "viewer", "source", "chat"].filter((id) => visible("edit", id))).toEqual(["media", "source", "chat"]);
    expect(container.textContent).toContain("chat true");
    expect(document.querySelectorAll("body > .tulvo-dock")).toHaveLength(0);
  });

  it("an own layout is restored; reset forgets only this page's layout", async () => {
    writeLayout("deliver", { layout: { grid: { root: { type: "branch", data: [] }, width: 0, height: 0, orientation: "HORIZONTAL" }, panels: {} } as never, narrow: false, own: true });
    render(<Dock def={def} />);
    await settle();
    hidePanel("edit", "media");
    await settle();
    cleanup();
    render(<Dock def={def} />);
    await settle();
    expect(isPanelVisible("edit", "media")).toBe(false);
    resetLayout("edit");
    expect(localStorage.getItem(layoutKey("edit"))).toBeNull();
    expect(localStorage.getItem(layoutKey("deliver"))).not.toBeNull();
    expect(isPanelVisible("edit", "media")).toBe(true);
  });
});

// These run in order: the page's first picture is drawn once.
describe("the first picture's panel", () => {
  const firstDef: DockDef = { ...def, first: "viewer" };
  const drawn = (container: HTMLElement) => [...container.querySelectorAll(".dock-body p")].map((p) => p.textContent!.split(" ")[0]).sort();

  it("is drawn alone until a picture is drawn, a second at the most", async () => {
    const { container } = render(<Dock def={firstDef} />);
    await settle();
    expect(drawn(container)).toEqual(["viewer"]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(drawn(container)).toEqual(["chat", "media", "source", "viewer"]);
  });

  it("the rest follow the paint of the picture; a dock made after draws them all at once", async () => {
    const first = render(<Dock def={firstDef} />);
    await settle();
    expect(drawn(first.container)).toEqual(["viewer"]);
    tellFirstPicture("drawn");
    await settle();
    expect(drawn(first.container)).toEqual(["chat", "media", "source", "viewer"]);
    cleanup();
    const again = render(<Dock def={firstDef} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(drawn(again.container)).toEqual(["chat", "media", "source", "viewer"]);
  });
});

describe("panels menu", () => {
  it("a right click on a tab bar opens it with a checked entry per open panel and Reset layout", async () => {
    const { container } = render(<><Dock def={def} /><PanelsMenu /></>);
    await settle();
    const bar = container.querySelector(".dv-tabs-and-actions-container")!;
    fireEvent.contextMenu(bar, { clientX: 40, clientY: 20 });
    await settle();
    expect(screen.getByRole("menuitemcheckbox", { name: "chat" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("menuitemcheckbox", { name: "viewer" }).getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("menuitem", { name: "Reset layout" })).toBeTruthy();
  });
});

// A page's dock of panels: its default layout, the stored layout it uses
// again, and showing, hiding and toggling panels.
import { createDockview, type AddPanelOptions, type DockviewApi, type DockviewTheme, type IDockviewPanel } from "dockview";
import "dockview/dist/styles/dockview.css";
import { Suspense, useEffect, useRef, useState, useSyncExternalStore, type ReactElement, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n/language";
import { Menu, type MenuItem } from "../kit/menu";
import { forgetLayout, freePanels, isNarrow, narrowedChat, readLayout, useStored, writeLayout } from "./layouts";
import { valueSignal } from "../lib/signal";
import { useView, viewNow, type PageName } from "./view";

export interface PanelDef {
  id: string;
  title: string;
  draw: (live: boolean) => ReactNode;
  minWidth?: number;
  minHeight?: number;
  size?: () => PanelSize | undefined;
  place?: (api: DockviewApi) => AddPanelOptions["position"];
}

export type PanelSize = { width: number } | { height: number };
export type SizeRequest = number | (() => number);

export interface DockDef {
  page: PageName;
  panels: PanelDef[];
  build: (
    add: (id: string, position?: AddPanelOptions["position"]) => void,
    size: (id: string, value: SizeRequest, side?: "width" | "height") => void,
    api: DockviewApi,
    narrow: boolean,
  ) => void;
  shipped: string[][];
  // The panel that draws the page's first picture: the others are drawn once
  // it has, so building them does not hold the picture back.
  first?: string;
}

interface PageDock {
  api: DockviewApi;
  def: DockDef;
  record?: { narrow: boolean; own: boolean };
  saveTimer?: ReturnType<typeof setTimeout>;
}

const tulvoTheme: DockviewTheme = { name: "tulvo", className: "dockview-theme-dark dockview-theme-tulvo", gap: 4, colorScheme: "dark" };
const saveAfterMs = 300;
const sizeFrames = 30;

const docks = new Map<string, PageDock>();

// Whether a viewer has drawn a picture in this page's life, or found it
// can't draw any.
type FirstPicture = "drawn" | "none";
const firstPicture = valueSignal<FirstPicture | undefined>(undefined);
// A first picture that takes longer holds the other panels back no more.
const firstWait = 1000;

export function tellFirstPicture(how: FirstPicture): void {
  if (firstPicture.get() !== "drawn") firstPicture.set(how);
}

// Runs once the frame with the page's first picture is painted, or no
// picture can be drawn, or after `wait`: for work the picture need not wait
// for. The answer cancels it.
export function afterFirstPicture(run: () => void, wait = firstWait): () => void {
  let frame = 0;
  let unwatch: (() => void) | undefined;
  let done = false;
  const cancel = () => {
    done = true;
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    unwatch?.();
  };
  const go = () => {
    if (done) return;
    cancel();
    run();
  };
  const timer = setTimeout(go, wait);
  unwatch = firstPicture.on((how) => {
    if (how === "none") go();
    else if (how === "drawn" && !frame) frame = requestAnimationFrame(() => setTimeout(go));
  });
  if (done) unwatch();
  return cancel;
}
// While above zero, dock changes are the page's own, not the artist's.
let programmatic = 0;

interface DockState {
  open: Record<string, string[]>;
  menuAt?: { x: number; y: number };
}
let dockState: DockState = { open: {} };
const watchers = new Set<() => void>();

function setDockState(partial: Partial<DockState>): void {
  dockState = { ...dockState, ...partial };
  for (const watcher of watchers) watcher();
}

export function useDockState<T>(selector: (s: DockState) => T): T {
  return useSyncExternalStore(
    (w) => {
      watchers.add(w);
      return () => watchers.delete(w);
    },
    () => selector(dockState),
  );
}

function asPage<T>(run: () => T): T {
  programmatic++;
  try {
    return run();
  } finally {
    programmatic--;
  }
}

function shownInGroup(panel: IDockviewPanel | undefined): boolean {
  return Boolean(panel && panel.group.api.isVisible && panel.group.activePanel === panel);
}

function noteOpen(page: string): void {
  const dock = docks.get(page);
  if (!dock) return;
  const open = dock.def.panels.filter((p) => shownInGroup(dock.api.getPanel(p.id))).map((p) => p.id);
  setDockState({ open: { ...dockState.open, [page]: open } });
}

function save(page: string): void {
  const dock = docks.get(page);
  if (!dock) return;
  noteOpen(page);
  clearTimeout(dock.saveTimer);
  dock.saveTimer = setTimeout(() => {
    dock.record ??= { narrow: isNarrow(window.innerWidth), own: true };
    writeLayout(page, { layout: dock.api.toJSON(), ...dock.record });
  }, saveAfterMs);
}

function markOwn(page: string): void {
  const dock = docks.get(page);
  if (!dock) return;
  dock.record = { narrow: dock.record?.narrow ?? isNarrow(window.innerWidth), own: true };
  save(page);
}

function panelOptions(def: PanelDef, position?: AddPanelOptions["position"]): AddPanelOptions {
  return {
    id: def.id,
    component: def.id,
    title: def.title,
    renderer: "always",
    minimumWidth: def.minWidth,
    minimumHeight: def.minHeight,
    ...(position ? { position } : {}),
  };
}

function buildDefault(page: string): void {
  const dock = docks.get(page);
  if (!dock) return;
  const { api, def } = dock;
  const narrow = isNarrow(window.innerWidth);
  const sizes: Array<[string, SizeRequest, "width" | "height"]> = [];
  asPage(() => {
    api.clear();
    dock.record = { narrow, own: false };
    def.build(
      (id, position) => {
        const panel = def.panels.find((p) => p.id === id);
        if (panel) api.addPanel(panelOptions(panel, position));
      },
      (id, value, side = "width") => sizes.push([id, value, side]),
      api,
      narrow,
    );
  });
  let frames = 0;
  const apply = () => {
    if (api.width === 0 && frames++ < sizeFrames) {
      requestAnimationFrame(apply);
      return;
    }
    asPage(() => {
      for (const [id, request, side] of sizes) {
        const value = typeof request === "function" ? request() : request;
        api.getPanel(id)?.group.api.setSize({ [side]: value });
      }
    });
  };
  apply();
}

function narrowChat(page: string): void {
  const dock = docks.get(page);
  const group = dock?.api.getPanel("chat")?.group;
  if (!dock || !group?.api.isVisible) return;
  const width = narrowedChat(group.api.width, dock.api.width);
  if (width !== undefined) asPage(() => group.api.setSize({ width }));
}

function restoreOrBuild(page: string): void {
  const dock = docks.get(page)!;
  const stored = readLayout(page, dock.def.shipped);
  if (stored && useStored(stored, window.innerWidth)) {
    try {
      asPage(() => {
        dock.api.fromJSON(stored.layout);
        // A stored title is in the language the layout was saved in.
        for (const def of dock.def.panels) dock.api.getPanel(def.id)?.api.setTitle(def.title);
      });
      if (dock.api.panels.length === 0) throw new Error("empty layout");
      dock.record = { narrow: stored.narrow, own: stored.own };
      return;
    } catch {
      programmatic = 0;
    }
  }
  buildDefault(page);
}

function follow(page: string, api: DockviewApi, element: HTMLElement): () => void {
  const subscriptions = [
    api.onDidLayoutChange(() => save(page)),
    api.onDidActivePanelChange(() => noteOpen(page)),
    api.onWillDragPanel(() => markOwn(page)),
    api.onWillDragGroup(() => markOwn(page)),
    api.onDidRemovePanel((panel) => {
      if (programmatic === 0 && !freePanels.has(panel.id)) markOwn(page);
    }),
    api.onDidAddGroup(() => requestAnimationFrame(() => narrowChat(page))),
    api.onDidMovePanel(() => requestAnimationFrame(() => narrowChat(page))),
  ];
  const onSash = (e: PointerEvent) => {
    if (e.target instanceof Element && e.target.closest(".dv-sash")) markOwn(page);
  };
  const onTabBarMenu = (e: MouseEvent) => {
    if (!(e.target instanceof Element) || !e.target.closest(".dv-tabs-and-actions-container")) return;
    e.preventDefault();
    openPanelsMenu(e.clientX, e.clientY);
  };
  element.addEventListener("pointerdown", onSash);
  element.addEventListener("contextmenu", onTabBarMenu);
  return () => {
    subscriptions.forEach((s) => s.dispose());
    element.removeEventListener("pointerdown", onSash);
    element.removeEventListener("contextmenu", onTabBarMenu);
  };
}

export function Dock({ def }: { def: DockDef }): ReactElement {
  const host = useRef<HTMLDivElement>(null);
  const [bodies, setBodies] = useState<Record<string, HTMLElement>>({});
  const live = useView((v) => v.page === def.page);
  const [rest, setRest] = useState(() => def.first === undefined || firstPicture.get() !== undefined);

  useEffect(() => {
    const element = host.current!;
    // Built off the page, where adding each panel lays nothing out, then put
    // in: the page is laid out once, not once a panel.
    const holder = document.createElement("div");
    holder.className = "dock-frame";
    const api = createDockview(holder, {
      theme: tulvoTheme,
      createComponent: ({ id }) => {
        const body = document.createElement("div");
        body.className = "dock-body";
        setBodies((b) => ({ ...b, [id]: body }));
        return { element: body, init: () => undefined };
      },
    });
    docks.set(def.page, { api, def });
    // At the size it will have, so the layout's sizes come out as they would on the page.
    const style = getComputedStyle(element);
    const across = (a: string, b: string) => parseFloat(a) + parseFloat(b) || 0;
    api.layout(element.clientWidth - across(style.paddingLeft, style.paddingRight), element.clientHeight - across(style.paddingTop, style.paddingBottom));
    restoreOrBuild(def.page);
    element.append(holder);
    noteOpen(def.page);
    const stop = follow(def.page, api, element);
    // Without its first panel the dock has no picture to wait for; the frame
    // that draws the picture is painted before the rest is built.
    const waiting = def.first !== undefined && api.getPanel(def.first) !== undefined;
    const unwait = afterFirstPicture(() => setRest(true), waiting ? firstWait : 0);
    return () => {
      unwait();
      stop();
      clearTimeout(docks.get(def.page)?.saveTimer);
      docks.delete(def.page);
      api.dispose();
      holder.remove();
    };
  }, [def]);

  return (
    <div ref={host} className="tulvo-dock">
      {def.panels.map((p) =>
        bodies[p.id] && (rest || p.id === def.first) ? createPortal(<Suspense fallback={null}>{p.draw(live)}</Suspense>, bodies[p.id], p.id) : null,
      )}
    </div>
  );
}

export function isPanelVisible(page: string, id: string): boolean {
  return shownInGroup(docks.get(page)?.api.getPanel(id));
}

export function useOpenPanels(page: string): string[] {
  return useDockState((s) => s.open[page] ?? noPanels);
}
const noPanels: string[] = [];

export function panelsOf(page: string): PanelDef[] {
  return docks.get(page)?.def.panels ?? [];
}

export function showPanel(page: string, id: string): boolean {
  const dock = docks.get(page);
  const def = dock?.def.panels.find((p) => p.id === id);
  if (!dock || !def) return false;
  const existing = dock.api.getPanel(id);
  if (existing) {
    existing.group.api.setVisible(true);
    existing.api.setActive();
  } else {
    const panel = dock.api.addPanel(panelOptions(def, def.place?.(dock.api) ?? { direction: "right" }));
    panel.api.setActive();
    const size = def.size?.();
    if (size !== undefined && panel.group.panels.length === 1) panel.group.api.setSize(size);
  }
  save(page);
  return true;
}

export function hidePanel(page: string, id: string): void {
  const dock = docks.get(page);
  const panel = dock?.api.getPanel(id);
  if (!dock || !panel) return;
  if (panel.group.panels.length === 1) panel.group.api.setVisible(false);
  else panel.api.close();
  save(page);
}

export function togglePanel(page: string, id: string): void {
  if (isPanelVisible(page, id)) hidePanel(page, id);
  else showPanel(page, id);
}

export function showChat(): boolean {
  return showPanel(viewNow().page, "chat");
}

export function toggleChat(): void {
  togglePanel(viewNow().page, "chat");
}

export function showSource(): boolean {
  return showPanel("edit", "source");
}

export function resetLayout(page: string): void {
  buildDefault(page);
  forgetLayout(page);
  noteOpen(page);
}

export function openPanelsMenu(x: number, y: number): void {
  setDockState({ menuAt: { x, y } });
}

export function closePanelsMenu(): void {
  setDockState({ menuAt: undefined });
}

// The panels menu's entries: one per panel, then resetting the layout.
export function panelsMenuEntries(page: string): MenuItem[] {
  const open = dockState.open[page] ?? [];
  return [
    ...panelsOf(page).map((p) => ({
      label: p.title,
      checked: open.includes(p.id),
      select: () => {
        togglePanel(page, p.id);
        if (!freePanels.has(p.id)) markOwn(page);
      },
    })),
    "sep",
    { label: translate("Reset layout"), icon: "refresh", select: () => resetLayout(page) },
  ];
}

// The panels menu of the page on screen, at the point where it was asked for.
export function PanelsMenu(): ReactElement | null {
  const at = useDockState((s) => s.menuAt);
  const page = useView((v) => v.page);
  useDockState((s) => s.open[page]);
  if (!at) return null;
  return <Menu at={at} open close={closePanelsMenu} items={panelsMenuEntries(page)} />;
}

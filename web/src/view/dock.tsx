// A page's dock of panels: its default layout, the stored layout it uses
// again, and showing, hiding and toggling panels.
import type { DockviewApi, IDockviewPanel } from "dockview";
import "dockview/dist/styles/dockview.css";
import { Suspense, useEffect, useRef, useState, useSyncExternalStore, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n/language";
import { Menu, type MenuItem } from "../kit/menu";
import { forgetLayout, freePanels, isNarrow, narrowedChat, writeLayout } from "./layouts";
import { asPage, buildDefault, buildDock, byPage, panelOptions, type DockDef, type PageDock, type PanelPlace } from "./dock-build";
import { afterFirstPicture, firstPicture, firstWait } from "./first-picture";
import { takeEarlyDock } from "./early-dock";
import { useView, viewNow } from "./view";

export { type DockDef, type PanelDef, type PanelSize, type SizeRequest } from "./dock-build";
export { afterFirstPicture, tellFirstPicture } from "./first-picture";

const saveAfterMs = 300;

const docks = new Map<string, PageDock>();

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

function narrowChat(page: string): void {
  const dock = docks.get(page);
  const group = dock?.api.getPanel("chat")?.group;
  if (!dock || !group?.api.isVisible) return;
  const width = narrowedChat(group.api.width, dock.api.width);
  if (width !== undefined) asPage(() => group.api.setSize({ width }));
}

function follow(page: string, api: DockviewApi, element: HTMLElement): () => void {
  const subscriptions = [
    api.onDidLayoutChange(() => save(page)),
    api.onDidActivePanelChange(() => noteOpen(page)),
    api.onWillDragPanel(() => markOwn(page)),
    api.onWillDragGroup(() => markOwn(page)),
    api.onDidRemovePanel((panel) => {
      if (!byPage() && !freePanels.has(panel.id)) markOwn(page);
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
    // in: the page is laid out once, not once a panel. The Edit dock may have
    // been built, and its first picture drawn, before the editor's code ran.
    const dock = takeEarlyDock(def.page) ?? buildDock(def, element);
    dock.def = def;
    dock.onBody = (id, body) => setBodies((b) => ({ ...b, [id]: body }));
    setBodies({ ...dock.bodies });
    const { api, holder } = dock;
    docks.set(def.page, dock);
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

export function panelsOf(page: string): PanelPlace[] {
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
  const dock = docks.get(page);
  if (dock) buildDefault(dock);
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

// Building a page's dock of panels, apart from drawing them: its default or
// stored layout laid out at a size, and the page's first picture the other
// panels wait for. Free of React, so a project's page can build its Edit
// dock before the editor's code runs.
import { createDockview, type AddPanelOptions, type DockviewApi, type DockviewTheme } from "dockview";
import type { ReactNode } from "react";
import { isNarrow, readLayout, useStored } from "./layouts";
import type { PageName } from "../state/stored-page";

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

// What a default layout is made of, in order: the panels added, the one
// brought to the front of its group, and the sizes set once all are in.
export interface DockPlan {
  add: (id: string, position?: AddPanelOptions["position"]) => void;
  size: (id: string, value: SizeRequest, side?: "width" | "height") => void;
  front: (id: string) => void;
}

export interface DockDef {
  page: PageName;
  panels: PanelDef[];
  // Plans the default layout; the dock is read only by the sizes, once built.
  build: (plan: DockPlan, api: DockviewApi, narrow: boolean) => void;
  shipped: string[][];
  // The panel that draws the page's first picture: the others are drawn once
  // it has, so building them does not hold the picture back.
  first?: string;
}

// A dock's layout alone: what building it needs, without the panels' bodies.
export type PanelPlace = Omit<PanelDef, "draw">;
export type DockLayout = Omit<DockDef, "panels"> & { panels: PanelPlace[] };

export interface PageDock {
  api: DockviewApi;
  def: DockLayout;
  holder: HTMLElement;
  // Each panel's body, as the library made it.
  bodies: Record<string, HTMLElement>;
  // Told of each body made from now on.
  onBody: (id: string, body: HTMLElement) => void;
  record?: { narrow: boolean; own: boolean };
  saveTimer?: ReturnType<typeof setTimeout>;
}

const tulvoTheme: DockviewTheme = { name: "tulvo", className: "dockview-theme-dark dockview-theme-tulvo", gap: 4, colorScheme: "dark" };
const sizeFrames = 30;

// While above zero, dock changes are the page's own, not the artist's.
let programmatic = 0;

export function byPage(): boolean {
  return programmatic > 0;
}

export function asPage<T>(run: () => T): T {
  programmatic++;
  try {
    return run();
  } finally {
    programmatic--;
  }
}

export function panelOptions(def: PanelPlace, position?: AddPanelOptions["position"]): AddPanelOptions {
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

type Size = [string, SizeRequest, "width" | "height"];

function applySizes(api: DockviewApi, sizes: readonly Size[]): void {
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

// The default layout as steps of a panel each, so it can be built over
// several tasks; run in order, each as the page's own change.
function defaultSteps(dock: PageDock): Array<() => void> {
  const { api, def } = dock;
  const narrow = isNarrow(window.innerWidth);
  const sizes: Size[] = [];
  const steps: Array<() => void> = [
    () => {
      api.clear();
      dock.record = { narrow, own: false };
    },
  ];
  def.build(
    {
      add: (id, position) => {
        const panel = def.panels.find((p) => p.id === id);
        if (panel) steps.push(() => api.addPanel(panelOptions(panel, position)));
      },
      size: (id, value, side = "width") => sizes.push([id, value, side]),
      front: (id) => steps.push(() => api.getPanel(id)?.api.setActive()),
    },
    api,
    narrow,
  );
  steps.push(() => applySizes(api, sizes));
  return steps.map((step) => () => asPage(step));
}

export function buildDefault(dock: PageDock): void {
  for (const step of defaultSteps(dock)) step();
}

// The stored layout, if it can be used and restores; false leaves the dock to its default.
function restore(dock: PageDock): boolean {
  const stored = readLayout(dock.def.page, dock.def.shipped);
  if (!stored || !useStored(stored, window.innerWidth)) return false;
  try {
    asPage(() => {
      dock.api.fromJSON(stored.layout);
      // A stored title is in the language the layout was saved in.
      for (const def of dock.def.panels) dock.api.getPanel(def.id)?.api.setTitle(def.title);
    });
    if (dock.api.panels.length === 0) throw new Error("empty layout");
    dock.record = { narrow: stored.narrow, own: stored.own };
    return true;
  } catch {
    programmatic = 0;
    return false;
  }
}

// Building the dock's layout, step by step: the stored one restored whole,
// else the default's steps.
export function layoutSteps(dock: PageDock): Array<() => void> {
  let restored = false;
  const steps = defaultSteps(dock);
  return [() => (restored = restore(dock)), ...steps.map((step) => () => restored || step())];
}

// The dock laid out in a holder of its own, off the page, at the size it will
// have in `element` (a dock's frame with its padding): where adding each
// panel lays nothing out, and the layout's sizes come out as on the page.
export function buildDock(def: DockLayout, element: HTMLElement): PageDock {
  const dock = openDock(def, element);
  for (const step of layoutSteps(dock)) step();
  return dock;
}

// The dock of buildDock with no panels yet, laid out at its size.
export function openDock(def: DockLayout, element: HTMLElement): PageDock {
  const holder = document.createElement("div");
  holder.className = "dock-frame";
  const bodies: Record<string, HTMLElement> = {};
  const dock: PageDock = {
    def,
    holder,
    bodies,
    onBody: () => undefined,
    api: createDockview(holder, {
      theme: tulvoTheme,
      createComponent: ({ id }) => {
        const body = document.createElement("div");
        body.className = "dock-body";
        bodies[id] = body;
        dock.onBody(id, body);
        return { element: body, init: () => undefined };
      },
    }),
  };
  const style = getComputedStyle(element);
  const across = (a: string, b: string) => parseFloat(a) + parseFloat(b) || 0;
  dock.api.layout(element.clientWidth - across(style.paddingLeft, style.paddingRight), element.clientHeight - across(style.paddingTop, style.paddingBottom));
  return dock;
}

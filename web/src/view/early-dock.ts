// A page's dock built while the editor's code still loads, over the place the
// page will give it, so the first picture can be drawn in its panel before
// the editor is built around it. The page's dock takes it whole.
import { buildDock, type DockLayout, type PageDock } from "./dock-build";

interface EarlyDock {
  dock: PageDock;
  frame: HTMLElement;
}

let early: EarlyDock | undefined;
// Once the page builds its docks itself, one built early would cover them.
let late = false;

// The dock of `layout`, in a frame fixed over the page's place for it, below
// the top bar; undefined once the page has one, or has docks of its own.
export function buildEarlyDock(layout: DockLayout): PageDock | undefined {
  if (early || late) return undefined;
  const frame = document.createElement("div");
  frame.className = "tulvo-dock";
  frame.style.cssText = "position:fixed;left:0;right:0;bottom:0;top:var(--bar-h);height:auto";
  document.body.append(frame);
  let dock: PageDock;
  try {
    dock = buildDock(layout, frame);
  } catch (e) {
    // An empty frame left behind would cover the page for good.
    frame.remove();
    throw e;
  }
  frame.append(dock.holder);
  early = { dock, frame };
  return dock;
}

// The early dock of this page, its frame left behind; the taker puts the
// holder in its own frame in the same task.
export function takeEarlyDock(page: string): PageDock | undefined {
  late = true;
  if (early?.dock.def.page !== page) return undefined;
  const { dock, frame } = early;
  early = undefined;
  frame.remove();
  return dock;
}

// When the page draws something other than the dock it was built for.
export function dropEarlyDock(): void {
  late = true;
  if (!early) return;
  early.dock.api.dispose();
  early.frame.remove();
  early = undefined;
}

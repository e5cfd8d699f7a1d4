// A page's dock built while the editor's code still loads, over the place the
// page will give it, so the first picture can be drawn in its panel before
// the editor is built around it. The page's dock takes it whole.
import { nextTask } from "../lib/next-task";
import { layoutSteps, openDock, type DockLayout, type PageDock } from "./dock-build";

interface EarlyDock {
  dock: PageDock;
  frame: HTMLElement;
  // The layout's steps not yet run.
  left: Array<() => void>;
}

let early: EarlyDock | undefined;
// Once the page builds its docks itself, one built early would cover them.
let late = false;

// Settles once the dock's size watchers have heard of its holder off the
// page and acted on it: they act an animation frame late, on the size they
// heard, and a holder put on the page in between would be laid out at none.
// A watcher made after theirs answers after theirs.
function sizeWatchersDone(holder: HTMLElement): Promise<void> {
  return new Promise((done) => {
    let frames = 0;
    let over = false;
    const finish = () => {
      if (over) return;
      over = true;
      observer.disconnect();
      done();
    };
    const observer = new ResizeObserver(() => requestAnimationFrame(finish));
    observer.observe(holder);
    // Where the window tells no size of a holder off the page, theirs hear nothing either.
    const count = () => {
      if (over) return;
      if (frames++ < watchFrames) requestAnimationFrame(count);
      else finish();
    };
    requestAnimationFrame(count);
  });
}
const watchFrames = 3;

// The dock of `layout`, in a frame fixed over the page's place for it, below
// the top bar. It is built off the page a panel a task, so the answers the
// page waits for meanwhile are heard, and put on the page once built; it
// settles with the dock then, or undefined when the page has taken it, or
// has docks of its own.
export async function buildEarlyDock(layout: DockLayout): Promise<PageDock | undefined> {
  if (early || late) return undefined;
  const frame = document.createElement("div");
  frame.className = "tulvo-dock";
  frame.style.cssText = "position:fixed;left:0;right:0;bottom:0;top:var(--bar-h);height:auto";
  document.body.append(frame);
  let made: EarlyDock;
  let watched: Promise<void>;
  try {
    const dock = openDock(layout, frame);
    watched = sizeWatchersDone(dock.holder);
    made = { dock, frame, left: layoutSteps(dock) };
  } catch (e) {
    // An empty frame left behind would cover the page for good.
    frame.remove();
    throw e;
  }
  early = made;
  while (made.left.length > 0) {
    await nextTask();
    if (early !== made) return undefined;
    try {
      made.left.shift()!();
    } catch (e) {
      dropEarlyDock();
      throw e;
    }
  }
  await watched;
  if (early !== made) return undefined;
  frame.append(made.dock.holder);
  // The panels' bodies were placed over their places while the dock was off
  // the page: laid out again, it places them anew in its next frame.
  made.dock.api.layout(made.dock.api.width, made.dock.api.height, true);
  return made.dock;
}

// The early dock of this page, built to the end, its frame left behind; the
// taker puts the holder in its own frame in the same task.
export function takeEarlyDock(page: string): PageDock | undefined {
  late = true;
  if (early?.dock.def.page !== page) return undefined;
  const { dock, frame, left } = early;
  early = undefined;
  for (const step of left) step();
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

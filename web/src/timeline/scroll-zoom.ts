// Zooming about the pointer with Ctrl or Cmd and the wheel, and scrolling
// while a drag nears the scroller's left or right edge.

// Frames under the pointer stay under it: the scroll is set once the new
// zoom has been laid out, on the next animation frame, or at once where
// `zoomBy` lays it out itself, so that one frame draws zoom and scroll.
// `zoomBy` is told the scroll a zoom will be given.
export function wheelZoom(
  scroller: HTMLElement,
  frameAt: (clientX: number) => number,
  zoomBy: (factor: number, scrollFor: (ppf: number) => number) => number,
  offset = 0,
  laidOut = false,
): () => void {
  const onWheel = (e: WheelEvent) => {
    if (!e.ctrlKey && !e.metaKey) return;
    e.preventDefault();
    const anchor = frameAt(e.clientX);
    const s = e.clientX - scroller.getBoundingClientRect().left;
    const scrollFor = (ppf: number) => offset + anchor * ppf - s;
    const ppf = zoomBy(Math.exp(-e.deltaY * 0.004), scrollFor);
    const place = () => {
      scroller.scrollLeft = scrollFor(ppf);
    };
    if (laidOut) place();
    else requestAnimationFrame(place);
  };
  scroller.addEventListener("wheel", onWheel, { passive: false });
  return () => scroller.removeEventListener("wheel", onWheel);
}

export const edgeBand = 48;
export const largestEdgeStep = 28;

// How far past the band's inner line the pointer is: negative on the left.
function edgeDepth(scroller: HTMLElement, x: number): number {
  const { left, right } = scroller.getBoundingClientRect();
  if (x < left + edgeBand) return -(left + edgeBand - x);
  if (x > right - edgeBand) return x - (right - edgeBand);
  return 0;
}

// One step; true when the scroll really moved.
export function edgeScroll(scroller: HTMLElement, x: number): boolean {
  const d = edgeDepth(scroller, x);
  if (d === 0) return false;
  const before = scroller.scrollLeft;
  scroller.scrollLeft = before + Math.sign(d) * Math.min(largestEdgeStep, Math.ceil(Math.abs(d) / 2));
  return scroller.scrollLeft !== before;
}

export interface EdgeScroller {
  move(x: number): void;
  stop(): void;
}

// A loop of one step per animation frame while the pointer stays in a band;
// after each real move the caller repeats its drag step.
export function edgeScroller(scroller: HTMLElement, onScroll: () => void): EdgeScroller {
  let x: number | undefined;
  let frame: number | undefined;
  const step = () => {
    frame = undefined;
    if (x === undefined || !edgeScroll(scroller, x)) return;
    onScroll();
    frame = requestAnimationFrame(step);
  };
  return {
    move(clientX) {
      x = clientX;
      if (frame === undefined) frame = requestAnimationFrame(step);
    },
    stop() {
      if (frame !== undefined) cancelAnimationFrame(frame);
      frame = undefined;
      x = undefined;
    },
  };
}

// A drag on the timeline: window-level pointer listeners from the press to
// the release, with the edge scroll running while the pointer is held.
import { edgeScroller } from "./scroll-zoom";

export interface DragPoint {
  clientX: number;
  clientY: number;
  // The horizontal scroll change since the press, in pixels.
  scrolled: number;
}

export interface DragHandlers {
  move(point: DragPoint): void;
  end(point: DragPoint | undefined): void;
}

export function startDrag(scroller: HTMLElement, handlers: DragHandlers): void {
  const scrollAtPress = scroller.scrollLeft;
  let last: DragPoint | undefined;
  const pointAt = (clientX: number, clientY: number): DragPoint => ({ clientX, clientY, scrolled: scroller.scrollLeft - scrollAtPress });
  const edge = edgeScroller(scroller, () => {
    if (last) handlers.move((last = pointAt(last.clientX, last.clientY)));
  });
  const onMove = (e: PointerEvent) => {
    last = pointAt(e.clientX, e.clientY);
    handlers.move(last);
    edge.move(e.clientX);
  };
  const onUp = () => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onUp);
    window.removeEventListener("pointercancel", onUp);
    edge.stop();
    handlers.end(last);
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("pointerup", onUp);
  window.addEventListener("pointercancel", onUp);
}

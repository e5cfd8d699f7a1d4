// The cursor over a clip's edges: the clip under the pointer carries the
// edge zone a press there would take (`data-zone`), and the style sheet
// gives each zone its resize cursor. Written straight into the clip's
// element, so a hover draws no clip again.
import type { PointerEvent } from "react";
import type { Timeline } from "../lib/records";
import { clipById, trackById } from "../lib/timeline";
import { viewNow } from "../view/view";
import { edgeZone } from "./gestures";

export interface EdgeCursor {
  move(event: PointerEvent<HTMLElement>): void;
  leave(): void;
}

export function edgeCursor(read: () => { tl: Timeline; ppf: number }): EdgeCursor {
  let marked: HTMLElement | null = null;
  const mark = (box: HTMLElement | null, zone: string | undefined) => {
    if (marked && marked !== box) delete marked.dataset.zone;
    marked = box;
    if (box && zone) box.dataset.zone = zone;
    else if (box) delete box.dataset.zone;
  };
  return {
    move(event) {
      // A drag keeps the cursor it started with.
      if (event.buttons !== 0) return;
      const box = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-clip]") : null;
      const { tl, ppf } = read();
      const clip = box ? clipById(tl, box.dataset.clip ?? "") : undefined;
      const tool = viewNow().tool;
      if (!box || !clip || tool === "blade" || trackById(tl, clip.track)?.lock) {
        mark(box, undefined);
        return;
      }
      mark(box, edgeZone(tl, clip, ppf, tool, event.clientX - box.getBoundingClientRect().left));
    },
    leave() {
      mark(null, undefined);
    },
  };
}

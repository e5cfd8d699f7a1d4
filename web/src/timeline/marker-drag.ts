// A marker pin's press: the player stops on the marker, and a drag moves it
// to the snapped frame under the pointer once it has gone 3 px.
import type { PointerEvent } from "react";
import { moveMarker } from "../edits/marker-edits";
import type { Marker, Timeline } from "../lib/records";
import { players, viewNow } from "../view/view";
import { startDrag } from "./drag";
import { snapPoints, snapTo, type SnapOptions } from "./snap";

const playheadFrame = () => (players.record ? Math.round(players.record.clock.get()) : undefined);

export interface MarkerDrag {
  tl: Timeline;
  ppf: number;
  scroller: HTMLElement;
  // The frame shown while dragging; null once released.
  show: (dragged: { id: string; at: number } | null) => void;
  snap?: Pick<SnapOptions, "from">;
}

export function dragMarker(e: PointerEvent<HTMLElement>, marker: Marker, { tl, ppf, scroller, show, snap }: MarkerDrag): void {
  players.record?.stop();
  players.record?.seek(marker.at);
  const view = viewNow();
  const points = snapPoints(tl, [], [playheadFrame(), view.recIn, view.recOut]);
  let at = marker.at;
  startDrag(scroller, {
    move: ({ clientX, scrolled }) => {
      const delta = Math.round((clientX - e.clientX + scrolled) / ppf);
      const next = Math.max(0, snapTo(marker.at + delta, points, ppf, view.snap, snap));
      if (Math.abs(clientX - e.clientX) < 3 && next === at) return;
      at = next;
      show({ id: marker.id, at });
    },
    end: () => {
      show(null);
      if (at !== marker.at) moveMarker(marker, at);
    },
  });
}

// The length a trim or roll being dragged would leave, shown at the edge
// that moves, with the frames it changes by.
import type { ReactElement } from "react";
import { formats } from "../i18n/language";
import type { Timeline } from "../lib/records";
import { timeCode } from "../lib/timeline";
import { trimReadout, type Geometry, type PendingEdit } from "./gestures";
import type { Row } from "./layout";
import css from "./timeline.module.css";

interface TrimReadoutProps {
  tl: Timeline;
  pending: PendingEdit | null;
  geometry: ReadonlyMap<string, Geometry>;
  rowOf: ReadonlyMap<string, Row>;
  ppf: number;
  fps: number;
}

export function TrimReadout({ tl, pending, geometry, rowOf, ppf, fps }: TrimReadoutProps): ReactElement | null {
  const shown = trimReadout(tl, pending);
  const g = shown && geometry.get(shown.clip.id);
  const row = g && rowOf.get(g.track);
  if (!shown || !g || !row) return null;
  const head = pending?.kind === "trim" && pending.edge === "head";
  const x = (head ? g.at : g.at + g.len) * ppf;
  return (
    <div className={css.trimReadout} style={{ left: x, top: row.top + 4 }} role="status" data-trim-readout="">
      <span>{timeCode(shown.len, fps)}</span>
      <span className={css.trimDelta}>{formats.signed(shown.d, 0)}</span>
    </div>
  );
}

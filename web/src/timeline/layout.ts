// Where the Pro timeline puts things: the rows in display order, their tops
// and heights, the zoom's bounds and the canvas's size, in pixels.
import type { Timeline, Track } from "../lib/records";
import { timelineLength } from "../lib/timeline";
import { timelineIndex } from "./clip-index";

export const rulerHeight = 36;
export const videoRowHeight = 54;
export const audioRowHeight = 46;
export const transcriptHeight = 22;
export const underTranscript = 8;
export const headerWidth = 120;
export const followMargin = 60;

export const leastPpf = 0.02;
export const mostPpf = 24;
// Drawn at while the zoom is not yet set.
export const unsetPpf = 0.2;

export const clampPpf = (ppf: number) => Math.min(mostPpf, Math.max(leastPpf, ppf));
export const shownPpf = (ppf: number) => (ppf > 0 ? clampPpf(ppf) : unsetPpf);

export const rowHeight = (kind: string) => (kind === "audio" ? audioRowHeight : videoRowHeight);

export const timelineRate = (tl: Timeline) => tl.fps || 29.97;

// The last video track on top, then the audio tracks in list order.
export function trackOrder(tl: Timeline): Track[] {
  const video = tl.tracks.filter((t) => t.kind === "video").reverse();
  return [...video, ...tl.tracks.filter((t) => t.kind === "audio")];
}

export interface Row {
  track: Track;
  top: number;
  h: number;
}

export function rowsOf(tl: Timeline): Row[] {
  let top = rulerHeight;
  return trackOrder(tl).map((track) => {
    const row = { track, top, h: rowHeight(track.kind) };
    top += row.h;
    return row;
  });
}

// The row at a y in the canvas (the ruler's top is 0); none above the first
// row or below the last.
export function rowAt(rows: readonly Row[], y: number): Row | undefined {
  return rows.find((r) => y >= r.top && y < r.top + r.h);
}

// The length the panel draws: at least one frame.
export const drawnLength = (tl: Timeline) => Math.max(1, timelineIndex(tl).length);

// The zoom that shows the whole timeline, or one minute of an empty one.
export function fitPpf(width: number, tl: Timeline): number {
  const length = timelineLength(tl);
  const span = length > 0 ? length : timelineRate(tl) * 60;
  return clampPpf((width - 40) / span);
}

export function canvasSize(tl: Timeline, ppf: number, clientWidth: number, rows: readonly Row[]): { w: number; h: number } {
  const rowsHeight = rows.reduce((sum, r) => sum + r.h, 0);
  return {
    w: drawnLength(tl) * ppf + Math.max(clientWidth, 400),
    h: rulerHeight + rowsHeight + transcriptHeight + underTranscript,
  };
}

// The Lite timeline's geometry, free of React: the scale that fits the whole
// timeline, the rows that hold clips, the ruler's steps and what a dragged
// clip is drawn as.
import type { Clip, Timeline, Track } from "../../lib/records";
import { clipEnd, timelineLength } from "../../lib/timeline";
import { clamp } from "../../kit/small";

export const inset = 12;
export const mainRowHeight = 64;
export const otherRowHeight = 30;
export const rowGap = 4;
export const rulerHeight = 22;
export const bottomSpace = 12;
export const handleWidth = 12;
export const startWidth = 800;
export const leastZoom = 1;
export const mostZoom = 40;

export const liteRate = (tl: Timeline | undefined) => tl?.fps || 30;
export const frameX = (frame: number, ppf: number) => inset + frame * ppf;
export const clampZoom = (zoom: number) => clamp(zoom, leastZoom, mostZoom);

// The slider runs 0..1 over the zoom's logarithm.
export const sliderOfZoom = (zoom: number) => Math.log(zoom) / Math.log(mostZoom);
export const zoomOfSlider = (value: number) => clampZoom(mostZoom ** value);

export interface LiteScale {
  fps: number;
  length: number;
  // Frames the panel's width covers at zoom 1: the timeline plus 12 %, at least ten seconds' worth.
  span: number;
  ppf: number;
  laneWidth: number;
}

export function liteScale(tl: Timeline, width: number, zoom: number): LiteScale {
  const fps = liteRate(tl);
  const length = timelineLength(tl);
  const span = Math.max(length, fps * 10) * 1.12;
  const ppf = ((width - 2 * inset) / span) * zoom;
  return { fps, length, span, ppf, laneWidth: Math.max(2 * inset + span * ppf, width) };
}

export interface LiteRow {
  track: Track;
  top: number;
  h: number;
}

// Other video tracks that hold clips (last first), V1, then the audio
// tracks that hold clips in list order.
export function liteRows(tl: Timeline): { rows: LiteRow[]; height: number } {
  const used = new Set(tl.clips.map((c) => c.track));
  const video = tl.tracks.filter((t) => t.kind === "video" && t.id !== "V1" && used.has(t.id)).reverse();
  const main = tl.tracks.find((t) => t.id === "V1") ?? ({ id: "V1", kind: "video", name: "V1" } as Track);
  const audio = tl.tracks.filter((t) => t.kind === "audio" && used.has(t.id));
  const rows: LiteRow[] = [];
  let y = rulerHeight;
  for (const track of [...video, main, ...audio]) {
    const h = track.id === "V1" ? mainRowHeight : otherRowHeight;
    rows.push({ track, top: y + rowGap, h });
    y += h + 2 * rowGap;
  }
  return { rows, height: y + bottomSpace };
}

const tickSeconds = [1, 2, 5, 10, 15, 30, 60, 120, 300];

export function liteTickStep(fps: number, ppf: number): number {
  return tickSeconds.find((s) => s * fps * ppf >= 70) ?? 600;
}

// The ticks' seconds, from 0 while they lie within the span.
export function liteTicks(fps: number, ppf: number, span: number): number[] {
  const step = liteTickStep(fps, ppf);
  const out: number[] = [];
  for (let s = 0; s * fps <= span; s += step) out.push(s);
  return out;
}

export function minutesText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export type DragMode = "move" | "head" | "tail";

export interface ClipDrag {
  id: string;
  mode: DragMode;
  x0: number;
  dx: number;
  f: number;
  moved: boolean;
  ripple: boolean;
  row: string | undefined;
}

// Left and width of a clip drawn at x, as the drag on screen changes it.
export function liteClipBox(clip: Clip, x: number, ppf: number, drag: ClipDrag | undefined): { left: number; width: number } {
  let left = x;
  let width = clip.len * ppf;
  if (drag?.moved && drag.id === clip.id) {
    if (drag.mode === "move") left += drag.dx;
    else if (drag.mode === "head") {
      width -= drag.dx;
      if (!drag.ripple) left += drag.dx;
    } else width += drag.dx;
  }
  return { left, width: Math.max(2, width) };
}

// While a V1 trim ripples, the V1 clips from the trimmed clip's end on follow it.
export function rippleShift(clip: Clip, trimmed: Clip | undefined, drag: ClipDrag | undefined): number {
  if (!drag?.moved || !drag.ripple || !trimmed || clip.id === trimmed.id || clip.track !== "V1") return 0;
  if (clip.at < clipEnd(trimmed)) return 0;
  return drag.mode === "head" ? -drag.dx : drag.dx;
}

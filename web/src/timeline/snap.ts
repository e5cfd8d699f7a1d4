// Snapping dragged frames to edit points: clip heads and tails, markers and
// whatever extra frames the caller names (the playhead, record marks).
import type { Timeline } from "../lib/records";
import { clipEnd } from "../lib/timeline";

export interface SnapOptions {
  lo?: number;
  hi?: number;
  // The snap distance in screen pixels.
  px?: number;
  // A frame that never counts, such as the dragged edge's own place.
  from?: number;
}

export function snapPoints(tl: Timeline, excluded: Iterable<string>, extra: ReadonlyArray<number | null | undefined> = []): Set<number> {
  const skip = new Set(excluded);
  const points = new Set<number>();
  for (const frame of extra) if (frame !== null && frame !== undefined) points.add(Math.round(frame));
  for (const clip of tl.clips) {
    if (skip.has(clip.id)) continue;
    points.add(clip.at);
    points.add(clipEnd(clip));
  }
  for (const marker of tl.markers) points.add(marker.at);
  return points;
}

const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The nearest point strictly within the snap distance wins; of equally near
// points the first met keeps it.
export function snapTo(v: number, points: Iterable<number>, ppf: number, on: boolean, options: SnapOptions = {}): number {
  const lo = options.lo ?? -Infinity;
  const hi = options.hi ?? Infinity;
  if (!on) return clampTo(v, lo, hi);
  let best = v;
  let reach = (options.px ?? 8) / ppf;
  for (const point of points) {
    if (point === options.from || point < lo || point > hi) continue;
    const distance = Math.abs(point - v);
    if (distance < reach) {
      reach = distance;
      best = point;
    }
  }
  return clampTo(best, lo, hi);
}

// For a clip dragged by raw frames: the head's or the tail's snapped move,
// whichever snapped and lies nearer the pointer (the head on a tie).
export function pickSnap(raw: number, head: number, tail: number): number {
  if (head === raw) return tail;
  if (tail === raw || Math.abs(head - raw) <= Math.abs(tail - raw)) return head;
  return tail;
}

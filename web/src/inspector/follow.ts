// What the Follow section follows: the clips whose picture it can read, the
// part of one under this clip, and the region drawn on it. Free of React.
import type { Clip, Mask, Timeline } from "../lib/records";
import { clipEnd, trackById } from "../lib/timeline";

export interface Region {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface FollowRange {
  src: string;
  from: number;
  to: number;
  at: number;
}

export const middleRegion: Region = { x: 0.5, y: 0.5, w: 0.2, h: 0.2 };

export const isFollowable = (clip: Clip): boolean => !clip.title && !clip.motion && Boolean(clip.src);

// Followable clips on video tracks that overlap this one in time.
export function followCandidates(tl: Timeline, clip: Clip): Clip[] {
  return tl.clips.filter(
    (c) => c.id !== clip.id && isFollowable(c) && trackById(tl, c.track)?.kind === "video" && c.at < clipEnd(clip) && clipEnd(c) > clip.at,
  );
}

// The part of the followed clip under this clip, in its source frames, with
// the playhead clamped into it.
export function followRange(clip: Clip, followed: Clip, playhead: number): FollowRange {
  const start = Math.max(0, clip.at - followed.at);
  const end = Math.max(start, Math.min(followed.len, clipEnd(clip) - followed.at) - 1);
  const at = Math.min(end, Math.max(start, Math.round(playhead) - followed.at));
  return { src: followed.src, from: followed.in + start, to: followed.in + end, at: followed.in + at };
}

// A shape's points span its box; a shape without an area keeps the middle's.
function pointsBounds(points: ReadonlyArray<readonly [number, number]>): Region | undefined {
  if (points.length === 0) return undefined;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const [left, right, top, bottom] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  return { x: (left + right) / 2, y: (top + bottom) / 2, w: right - left || middleRegion.w, h: bottom - top || middleRegion.h };
}

// The region the first mask draws, else the middle of the frame.
export function followRegion(masks: readonly Mask[] | undefined): Region {
  const first = masks?.[0];
  if (!first) return middleRegion;
  if (first.shape === "poly") return pointsBounds(first.points ?? []) ?? middleRegion;
  return { x: first.x ?? 0.5, y: first.y ?? 0.5, w: first.w ?? 0.2, h: first.h ?? 0.2 };
}

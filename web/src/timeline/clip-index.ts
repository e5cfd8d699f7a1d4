// The clips of a timeline indexed by time on each track, made once per
// timeline, so that a frame finds what lies in the drawn window without
// walking every clip.
import type { Clip, Timeline } from "../lib/records";

interface TrackRun {
  // The clips' places in the timeline's list, ordered by `at`.
  order: number[];
  starts: number[];
  // The largest end among order[0..i]: it never falls, so it can be searched.
  reach: number[];
}

export interface ClipIndex {
  clips: readonly Clip[];
  tracks: ReadonlyMap<string, TrackRun>;
  // The largest clip end, 0 without clips.
  length: number;
}

export function clipIndex(clips: readonly Clip[]): ClipIndex {
  const byTrack = new Map<string, number[]>();
  clips.forEach((c, i) => {
    const run = byTrack.get(c.track);
    if (run) run.push(i);
    else byTrack.set(c.track, [i]);
  });
  const tracks = new Map<string, TrackRun>();
  let length = 0;
  for (const [track, places] of byTrack) {
    const order = places.sort((a, b) => clips[a].at - clips[b].at || a - b);
    const starts = order.map((i) => clips[i].at);
    const reach: number[] = [];
    let most = -Infinity;
    for (const i of order) reach.push((most = Math.max(most, clips[i].at + clips[i].len)));
    tracks.set(track, { order, starts, reach });
    length = Math.max(length, most);
  }
  return { clips, tracks, length };
}

const indexes = new WeakMap<Timeline, ClipIndex>();

// One index per timeline record: a new timeline from the store is a new record.
export function timelineIndex(tl: Timeline): ClipIndex {
  let index = indexes.get(tl);
  if (!index) {
    index = clipIndex(tl.clips);
    indexes.set(tl, index);
  }
  return index;
}

// The first place in a rising list whose value is at least (or, with
// `after`, more than) v.
function firstFrom(values: readonly number[], v: number, after: boolean): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (values[mid] < v || (after && values[mid] === v)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The places in the timeline's list of the clips that meet frames [from, to]
// (at ≤ to and at + len ≥ from), in list order, as a plain filter would give.
export function placesIn(index: ClipIndex, from: number, to: number): number[] {
  const found: number[] = [];
  for (const { order, starts, reach } of index.tracks.values()) {
    const end = firstFrom(starts, to, true);
    for (let k = firstFrom(reach, from, false); k < end; k++) {
      const c = index.clips[order[k]];
      if (c.at + c.len >= from) found.push(order[k]);
    }
  }
  return found.sort((a, b) => a - b);
}

export const clipsIn = (index: ClipIndex, from: number, to: number): Clip[] =>
  placesIn(index, from, to).map((i) => index.clips[i]);

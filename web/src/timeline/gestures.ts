// What a press on a clip of the Pro timeline starts, the edit a drag would
// make (`PendingEdit`), the geometry it leaves every clip in while it is held,
// and the one engine command it becomes at release.
import type { Clip, Timeline, Track } from "../lib/records";
import { clipAfter, clipBefore, clipById, clipEnd, clipWithLinks, handles, trackById, type Sources } from "../lib/timeline";
import type { Edge } from "../view/view";
import { timelineRate } from "./layout";
import { pickSnap, snapPoints, snapTo, type SnapOptions } from "./snap";

export type Tool = "select" | "trim" | "blade";

export type PendingEdit =
  | { kind: "move"; ids: string[]; dx: number; track: string | null; anchor: string }
  | { kind: "trim"; clip: string; edge: "head" | "tail"; d: number; ripple: boolean }
  | { kind: "roll"; clip: string; d: number }
  | { kind: "slip"; clip: string; d: number }
  | { kind: "slide"; clip: string; d: number };

// What the gestures read at the press.
export interface GestureScene {
  tl: Timeline;
  sources: Sources;
  ppf: number;
  snap: boolean;
  tool: Tool;
  // The record player's frame; none without a player.
  playhead?: number;
  recIn?: number;
  recOut?: number;
}

export interface PressInput {
  clip: Clip;
  track: Track;
  // The pointer's x within the clip's box, in pixels.
  x: number;
  // The frame under the pointer.
  frame: number;
  alt: boolean;
  shift: boolean;
  sel: readonly string[];
}

// The drag's frame delta and the track of the row under the pointer.
export type Drag = (delta: number, row: Track | undefined) => PendingEdit;

export type Press =
  | { kind: "blade"; at: number }
  | { kind: "none" }
  | { kind: "edge"; edge: Edge; drag: Drag }
  | { kind: "body"; sel: string[]; drag: Drag };

const edgeSnapPx = 8;

export const groupIds = (tl: Timeline, id: string) => clipWithLinks(tl, id).map((c) => c.id);

// The snapping rule over every clip edge but the excluded clips', the
// markers, the playhead and the record marks. The scene is the press's, so
// each set of points is gathered once per press, not at every pointer move.
export function snapper(scene: GestureScene) {
  const gathered = new Map<string, Set<number>>();
  return (frame: number, exclude: readonly string[], options: SnapOptions = {}) => {
    const key = exclude.join("\n");
    let points = gathered.get(key);
    if (!points) gathered.set(key, (points = snapPoints(scene.tl, exclude, [scene.playhead, scene.recIn, scene.recOut])));
    return snapTo(frame, points, scene.ppf, scene.snap, options);
  };
}

// The cut between a left clip A and a right clip B moves only within the
// handles and keeps a frame on each side.
export function rollBounds(scene: GestureScene, a: Clip, b: Clip): { lo: number; hi: number } {
  const rate = timelineRate(scene.tl);
  return {
    lo: Math.max(a.at + 1, clipEnd(a) - handles(b, scene.sources, rate).before),
    hi: Math.min(clipEnd(b) - 1, clipEnd(a) + handles(a, scene.sources, rate).after),
  };
}

// Blade: at the playhead when snapping and within 8 px, else where pressed.
export function bladeFrame(scene: GestureScene, frame: number): number {
  if (scene.playhead === undefined || !scene.snap) return frame;
  const b = Math.round(scene.playhead);
  return Math.abs(b - frame) * scene.ppf < edgeSnapPx ? b : frame;
}

// A body press: Alt with the select tool takes the clip alone, else its group.
export function bodySelection(scene: GestureScene, clip: Clip, sel: readonly string[], alt: boolean, shift: boolean): string[] {
  const group = alt && scene.tool === "select" ? [clip.id] : groupIds(scene.tl, clip.id);
  if (shift) return sel.includes(clip.id) ? sel.filter((id) => !group.includes(id)) : [...sel, ...group.filter((id) => !sel.includes(id))];
  return sel.includes(clip.id) ? [...sel] : group;
}

function rollDrag(scene: GestureScene, left: Clip, right: Clip, cut: number): Drag {
  const snapped = snapper(scene);
  const bounds = rollBounds(scene, left, right);
  return (delta) => ({ kind: "roll", clip: left.id, d: snapped(cut + delta, [left.id, right.id], { from: cut, ...bounds }) - cut });
}

function trimDrag(scene: GestureScene, clip: Clip, edge: "head" | "tail", w: number): Drag {
  const snapped = snapper(scene);
  const group = groupIds(scene.tl, clip.id);
  const room = handles(clip, scene.sources, timelineRate(scene.tl));
  const end = clipEnd(clip);
  const px = Math.min(edgeSnapPx, w / 3);
  const ripple = scene.tool === "trim";
  if (edge === "head") {
    const options = { lo: clip.at - room.before, hi: end - 1, from: clip.at, px };
    return (delta) => ({ kind: "trim", clip: clip.id, edge, d: snapped(clip.at + delta, group, options) - clip.at, ripple });
  }
  const options = { lo: clip.at + 1, hi: end + room.after, from: end, px };
  return (delta) => ({ kind: "trim", clip: clip.id, edge, d: snapped(end + delta, group, options) - end, ripple });
}

function moveDrag(scene: GestureScene, anchor: Clip, track: Track): Drag {
  const snapped = snapper(scene);
  const ids = groupIds(scene.tl, anchor.id);
  const end = clipEnd(anchor);
  return (delta, row) => {
    const head = snapped(anchor.at + delta, ids) - anchor.at;
    const tail = snapped(end + delta, ids) - end;
    const dx = Math.max(-anchor.at, pickSnap(delta, head, tail));
    const onto = row && row.kind === track.kind && !row.lock ? row.id : null;
    return { kind: "move", ids, dx, track: onto, anchor: anchor.id };
  };
}

// The edge a point x px into a clip's box takes, in its order: the roll
// zones (with the clip before, or after), then the trim zones, which a box
// 8 px wide or less has none of. The hover's cursor shows the same.
export type EdgeZone = "roll-before" | "roll-after" | "head" | "tail";

export function edgeZone(tl: Timeline, clip: Clip, ppf: number, tool: Tool, x: number): EdgeZone | undefined {
  const w = clip.len * ppf;
  const m = Math.min(7, w / 4);
  const r = w >= 28 ? 3 : 0;
  if (x < m && (tool === "trim" || x < r) && clipBefore(tl, clip)) return "roll-before";
  if (x > w - r && tool !== "trim" && clipAfter(tl, clip)) return "roll-after";
  if (x < m && w > 8) return "head";
  if (x > w - m && w > 8) return "tail";
  return undefined;
}

// The press decision, in its order: blade, a locked track, the edge zones,
// then the body.
export function pressOn(scene: GestureScene, { clip, track, x, frame, alt, shift, sel }: PressInput): Press {
  if (scene.tool === "blade") return { kind: "blade", at: bladeFrame(scene, frame) };
  if (track.lock) return { kind: "none" };
  const w = clip.len * scene.ppf;
  switch (edgeZone(scene.tl, clip, scene.ppf, scene.tool, x)) {
    case "roll-before": {
      const left = clipBefore(scene.tl, clip)!;
      return { kind: "edge", edge: { clip: left.id, side: "roll" }, drag: rollDrag(scene, left, clip, clip.at) };
    }
    case "roll-after":
      return { kind: "edge", edge: { clip: clip.id, side: "roll" }, drag: rollDrag(scene, clip, clipAfter(scene.tl, clip)!, clipEnd(clip)) };
    case "head":
      return { kind: "edge", edge: { clip: clip.id, side: "head" }, drag: trimDrag(scene, clip, "head", w) };
    case "tail":
      return { kind: "edge", edge: { clip: clip.id, side: "tail" }, drag: trimDrag(scene, clip, "tail", w) };
  }
  const chosen = bodySelection(scene, clip, sel, alt, shift);
  if (scene.tool === "trim") {
    const kind = alt ? "slide" : "slip";
    return { kind: "body", sel: chosen, drag: (delta) => ({ kind, clip: clip.id, d: delta }) };
  }
  return { kind: "body", sel: chosen, drag: moveDrag(scene, clip, track) };
}

export interface Geometry {
  at: number;
  len: number;
  track: string;
  in: number;
}

// The clips a pending edit other than a move changes, with their links.
export function editedGroup(tl: Timeline, pending: PendingEdit | null): Clip[] {
  return pending && pending.kind !== "move" ? clipWithLinks(tl, pending.clip) : [];
}

// How many frames a pending edit can move a clip's edges, so that a search
// for what it leaves in a window can reach that far.
export function pendingReach(pending: PendingEdit | null): number {
  if (!pending) return 0;
  return Math.abs(pending.kind === "move" ? pending.dx : pending.d);
}

// Where each clip would stand if the pending edit were made now; `group` is
// the edit's `editedGroup`, passed in by a caller asking for many clips.
export function previewGeometry(tl: Timeline, clip: Clip, pending: PendingEdit | null, group = editedGroup(tl, pending)): Geometry {
  const g: Geometry = { at: clip.at, len: clip.len, track: clip.track, in: clip.in };
  if (!pending) return g;
  if (pending.kind === "move") {
    if (pending.ids.includes(clip.id)) {
      g.at += pending.dx;
      if (clip.id === pending.anchor && pending.track) g.track = pending.track;
    }
    return g;
  }
  const inGroup = group.some((c) => c.id === clip.id);
  const d = pending.d;
  switch (pending.kind) {
    case "trim":
      if (inGroup) {
        if (pending.edge === "tail") g.len += d;
        else {
          g.len -= d;
          g.in += d;
          if (!pending.ripple) g.at += d;
        }
      } else if (pending.ripple && group.some((m) => m.track === clip.track && clip.at >= clipEnd(m))) {
        g.at += pending.edge === "head" ? -d : d;
      }
      break;
    case "roll":
      if (inGroup) g.len += d;
      else if (group.some((m) => m.track === clip.track && clipEnd(m) === clip.at)) {
        g.at += d;
        g.len -= d;
        g.in += d;
      }
      break;
    case "slip":
      if (inGroup) g.in -= d;
      break;
    case "slide":
      if (inGroup) g.at += d;
      break;
  }
  g.len = Math.max(1, g.len);
  return g;
}

// What a trim or roll being dragged tells beside the edge: the clip whose
// edge moves, the length it would have and the frames it changes by.
export function trimReadout(tl: Timeline, pending: PendingEdit | null): { clip: Clip; len: number; d: number } | undefined {
  if (!pending || (pending.kind !== "trim" && pending.kind !== "roll")) return undefined;
  const clip = clipById(tl, pending.clip);
  if (!clip) return undefined;
  const len = previewGeometry(tl, clip, pending).len;
  return { clip, len, d: len - clip.len };
}

// The one engine command a pending edit becomes at release; none when it
// would change nothing or its clip is gone.
export function pendingCommand(tl: Timeline, pending: PendingEdit): Record<string, unknown> | undefined {
  if (pending.kind === "move") {
    const anchor = clipById(tl, pending.anchor);
    if (!anchor) return undefined;
    const changesTrack = pending.track !== null && pending.track !== anchor.track && trackById(tl, pending.track) !== undefined;
    if (pending.dx === 0 && !changesTrack) return undefined;
    return { op: "move", clip: anchor.id, at: Math.max(0, anchor.at + pending.dx), ...(changesTrack ? { track: pending.track } : {}) };
  }
  if (pending.d === 0) return undefined;
  switch (pending.kind) {
    case "trim":
      return { op: "trim", clip: pending.clip, edge: pending.edge, delta: pending.d, ripple: pending.ripple };
    case "roll":
      return { op: "roll", clip: pending.clip, delta: pending.d };
    case "slip":
      return { op: "slip", clip: pending.clip, delta: -pending.d };
    case "slide":
      return { op: "slide", clip: pending.clip, delta: pending.d };
  }
}

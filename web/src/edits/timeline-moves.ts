// Moving about the timeline and picking what to edit: marks around a clip,
// the next or previous edit, the clip at the playhead and the picked edit.
import type { Clip, Timeline } from "../lib/records";
import { clipAfter, clipBefore, clipById, clipEnd, clipWithLinks, cutPoints, timelineLength, topPictureClipAt } from "../lib/timeline";
import { activePlayer, players, setView, viewNow, type Edge } from "../view/view";
import { clipUnderPlayhead, playhead, seen, videoTarget } from "./edit-context";

export function markClip(): void {
  const tl = seen();
  const clip = tl && clipUnderPlayhead(tl);
  if (!clip) return;
  setView({ recIn: clip.at, recOut: clipEnd(clip), active: "record" });
}

// The next (1) or previous (−1) edit point of the active side.
export function gotoEdit(direction: 1 | -1): void {
  const player = activePlayer();
  player?.stop();
  const view = viewNow();
  if (view.active === "source") {
    if (!player) return;
    const to = direction > 0 ? view.srcOut ?? player.frames - 1 : view.srcIn ?? 0;
    player.seek(to);
    return;
  }
  const tl = seen();
  if (!tl || !player) return;
  const now = Math.round(player.clock.get());
  const last = Math.max(0, timelineLength(tl) - 1);
  const points = cutPoints(tl).map((p) => Math.min(p, last));
  const to = direction > 0 ? points.find((p) => p > now) : points.filter((p) => p < now).at(-1);
  if (to !== undefined) player.seek(to);
}

export function selectClipAtPlayhead(): void {
  const tl = seen();
  const clip = tl && topPictureClipAt(tl, playhead());
  if (!clip || !tl) return;
  setView({ sel: clipWithLinks(tl, clip.id).map((c) => c.id), edge: undefined });
}

// A clip's start or end as a picked edit: a start at a cut rolls on the
// clip before it.
function edgeAt(tl: Timeline, clip: Clip, side: "head" | "tail"): Edge {
  const before = side === "head" ? clipBefore(tl, clip) : undefined;
  return before ? { clip: before.id, side: "roll" } : { clip: clip.id, side };
}

export function pickNearestEdge(): void {
  const tl = seen();
  if (!tl) return;
  const at = playhead();
  let best: { frame: number; clip: Clip; side: "head" | "tail" } | undefined;
  for (const clip of tl.clips) {
    if (clip.track !== videoTarget()) continue;
    for (const [frame, side] of [[clip.at, "head"], [clipEnd(clip), "tail"]] as const) {
      if (!best || Math.abs(frame - at) < Math.abs(best.frame - at)) best = { frame, clip, side };
    }
  }
  if (!best) return;
  setView({ sel: [], edge: edgeAt(tl, best.clip, best.side) });
  players.record?.seek(best.frame);
}

// Roll, then the earlier clip's tail, then the later clip's head, then roll.
export function nextEdgeSide(tl: Timeline, edge: Edge): Edge | undefined {
  const clip = clipById(tl, edge.clip);
  if (!clip) return undefined;
  if (edge.side === "roll") return { clip: clip.id, side: "tail" };
  if (edge.side === "tail") {
    const after = clipAfter(tl, clip);
    return after ? { clip: after.id, side: "head" } : { clip: clip.id, side: "roll" };
  }
  const before = clipBefore(tl, clip);
  return before ? { clip: before.id, side: "roll" } : { clip: clip.id, side: "tail" };
}

export function switchEdgeSide(): void {
  const tl = seen();
  const edge = viewNow().edge;
  const next = tl && edge ? nextEdgeSide(tl, edge) : undefined;
  if (next) setView({ edge: next });
}

// The timeline's clip actions: split, delete, trims and moves, nudges,
// links, dissolves, titles and adjustment layers, switches and compounds.
import { translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import type { Clip, Timeline } from "../lib/records";
import { clipAfter, clipBefore, clipById, clipEnd, clipWithLinks, timelineLength } from "../lib/timeline";
import { players, setView, viewNow } from "../view/view";
import { playhead, rateOf, seen, selectedGroups, tracksOf, videoTarget } from "./edit-context";
import { runEdit, type Command } from "./edit-wrapper";
import { post, queued } from "../state/requests";
import { readNow } from "../state/store";
import { openTimeline } from "../loading/timelines";

export const runCommands = (ops: Command[], label?: string) => runEdit(ops, label);

export function splitAtPlayhead(): void {
  const tl = seen();
  if (!tl) return;
  const picked = selectedGroups(tl);
  void runEdit([{ op: "split", at: playhead(), ...(picked.length > 0 ? { tracks: tracksOf(picked) } : {}) }]);
}

// Splits a clip and the clips linked to it at a frame.
export function bladeAt(clip: string, at: number): void {
  const tl = seen();
  if (!tl) return;
  void runEdit([{ op: "split", at, tracks: tracksOf(clipWithLinks(tl, clip)) }]);
}

export async function removeSelectedOrMarked(ripple: boolean): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const { sel, recIn, recOut } = viewNow();
  const clips = sel.filter((id) => clipById(tl, id));
  if (clips.length > 0) {
    if (await runEdit([{ op: "delete", clips, ripple }])) setView({ sel: [] });
    return;
  }
  if (recIn === undefined || recOut === undefined || recOut <= recIn) return;
  if (!(await runEdit([{ op: ripple ? "extract" : "lift", from: recIn, to: recOut }]))) return;
  setView({ recIn: undefined, recOut: undefined });
  if (ripple) players.record?.seek(recIn);
}

export const trimClip = (clip: string, edge: "head" | "tail", delta: number, ripple: boolean) =>
  runEdit([{ op: "trim", clip, edge, delta, ripple }]);
export const rollEdit = (clip: string, delta: number) => runEdit([{ op: "roll", clip, delta }]);
export const slipClip = (clip: string, delta: number) => runEdit([{ op: "slip", clip, delta }]);
export const slideClip = (clip: string, delta: number) => runEdit([{ op: "slide", clip, delta }]);
export const moveClip = (clip: string, at: number, track?: string) =>
  runEdit([{ op: "move", clip, at, ...(track ? { track } : {}) }]);

export function toggleLink(): void {
  const tl = seen();
  if (!tl) return;
  const clips = viewNow().sel.filter((id) => clipById(tl, id));
  if (clips.some((id) => clipById(tl, id)?.link)) void runEdit([{ op: "unlink", clips }]);
  else if (clips.length > 1) void runEdit([{ op: "link", clips }]);
}

// The picked edit moves by delta; else the selected clip (with only its own
// group selected) slips, slides or moves.
export function trimOrNudge(delta: number, alternate: boolean): void {
  const tl = seen();
  if (!tl) return;
  const { edge, sel, tool } = viewNow();
  if (edge) {
    if (!clipById(tl, edge.clip)) return;
    if (edge.side === "roll") void rollEdit(edge.clip, delta);
    else void trimClip(edge.clip, edge.side, delta, tool === "trim");
    return;
  }
  const first = sel.map((id) => clipById(tl, id)).find((c): c is Clip => c !== undefined);
  if (!first) return;
  const group = clipWithLinks(tl, first.id).map((c) => c.id);
  if (!sel.every((id) => group.includes(id))) return;
  if (tool === "trim") void (alternate ? slideClip(first.id, delta) : slipClip(first.id, delta));
  else void moveClip(first.id, Math.max(0, first.at + delta));
}

export function toggleClipsOff(): void {
  const tl = seen();
  if (!tl) return;
  const clips = viewNow().sel.map((id) => clipById(tl, id)).filter((c): c is Clip => c !== undefined);
  if (clips.length > 0) void runEdit(clips.map((c) => ({ op: "set", clip: c.id, off: !c.off })));
}

export const setGain = (clip: string, gain: number) => runEdit([{ op: "set", clip, gain }]);
export const setMedia = (clip: string, media: string) => runEdit([{ op: "set", clip, media }]);

// The clip right of the cut to dissolve: the picked edit's, else the one
// starting at a cut nearest the playhead on the destination track.
function clipAtCut(tl: Timeline): Clip | undefined {
  const edge = viewNow().edge;
  if (edge) {
    const clip = clipById(tl, edge.clip);
    if (!clip) return undefined;
    return edge.side === "head" ? clip : clipAfter(tl, clip);
  }
  const at = playhead();
  let best: Clip | undefined;
  for (const c of tl.clips) {
    if (c.track !== videoTarget() || !clipBefore(tl, c)) continue;
    if (!best || Math.abs(c.at - at) < Math.abs(best.at - at)) best = c;
  }
  return best;
}

export function dissolveAtEdit(): void {
  const tl = seen();
  if (!tl) return;
  const clip = clipAtCut(tl);
  if (!clip) {
    notify(translate("No cut to dissolve: put the playhead near one"), { bad: true });
    return;
  }
  const dissolve = Math.round(rateOf(tl));
  const ops = clipWithLinks(tl, clip.id)
    .filter((c) => clipBefore(tl, c))
    .map((c) => ({ op: "set", clip: c.id, dissolve }));
  void runEdit(ops);
}

// The record marks' range when both are set with out after in.
function markedRange(): { from: number; to: number } | undefined {
  const { recIn, recOut } = viewNow();
  return recIn !== undefined && recOut !== undefined && recOut > recIn ? { from: recIn, to: recOut } : undefined;
}

// Selects the clip the answer added at a frame, found by what it is.
function selectAdded(before: Timeline, after: Timeline | undefined, at: number, is: (c: Clip) => boolean): void {
  const fresh = after?.clips.find((c) => c.at === at && is(c) && !clipById(before, c.id));
  if (fresh) setView({ sel: [fresh.id], edge: undefined });
}

export async function titleAtPlayhead(): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const at = viewNow().recIn ?? playhead();
  const range = markedRange();
  const len = range ? range.to - range.from : Math.round(rateOf(tl) * 3);
  const answer = await runEdit([{ op: "title", at, len, text: "Title", fade_in: 6, fade_out: 6 }]);
  if (answer) selectAdded(tl, answer.timeline, at, (c) => Boolean(c.title));
}

export async function adjustmentAtPlayhead(): Promise<void> {
  const tl = seen();
  if (!tl) return;
  const at = viewNow().recIn ?? playhead();
  const range = markedRange();
  const end = timelineLength(tl);
  const len = range ? range.to - at : end > at ? end - at : Math.round(rateOf(tl) * 3);
  const answer = await runEdit([{ op: "adjustment", at, len }]);
  if (answer) selectAdded(tl, answer.timeline, at, (c) => Boolean(c.adjustment));
}

export function makeCompound(): Promise<void> {
  const tl = seen();
  if (!tl) return Promise.resolve();
  const picked = viewNow().sel.map((id) => clipById(tl, id)).filter((c): c is Clip => c !== undefined);
  const range =
    markedRange() ??
    (picked.length > 0 ? { from: Math.min(...picked.map((c) => c.at)), to: Math.max(...picked.map(clipEnd)) } : undefined);
  if (!range) {
    notify(translate("Mark a range or select clips first"), { bad: true });
    return Promise.resolve();
  }
  return timelineRoute(tl.id, "compound", range, translate("They could not be taken into a compound"));
}

export const breakCompound = (clip: string) => {
  const id = readNow().tl?.id;
  return id ? timelineRoute(id, "decompose", { clip }, translate("It could not be broken apart")) : Promise.resolve();
};

// The compound routes answer more than a timeline: it is read again.
function timelineRoute(id: string, route: string, body: Command, fallback: string): Promise<void> {
  return queued(async () => {
    try {
      await post(`timelines/${encodeURIComponent(id)}/${route}`, { ...body, by: "you" });
      await openTimeline(id);
    } catch (error) {
      notifyFailure(error, fallback);
    }
  });
}

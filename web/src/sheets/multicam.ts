// Multicam clips: which one lies under a frame, what each angle shows
// there, the group laid down from a line-up, and the cut to an angle.
import type { Angle, Clip, Source, Timeline } from "../lib/records";
import { clipAt, sourceLength } from "../lib/timeline";
import { runEdit } from "../edits/edit-wrapper";
import { readNow } from "../state/store";
import { players } from "../view/view";

const defaultRate = 24;

export function multicamClipAt(tl: Timeline | undefined, frame: number): Clip | undefined {
  return tl?.clips.find((c) => (c.angles?.length ?? 0) > 0 && c.at <= frame && frame < c.at + c.len);
}

// The record player's whole frame, 0 without a player.
export const playheadFrame = (): number => Math.floor(players.record?.clock.get() ?? 0);

// The frame of the angle's own source at timeline frame p. The clip's `in`
// is the shown angle's, so its offset comes off first to reach the group's
// clock. Source frames count at the timeline's rate, as the engine's do.
export function angleFrame(clip: Clip, angle: Angle, p: number): number {
  const shown = clip.angles?.[clip.angle ?? 0]?.offset ?? 0;
  return (clip.in ?? 0) - shown + p - clip.at + (angle.offset ?? 0);
}

// The video time of an angle's frame: at the timeline's rate, so that an
// angle filmed at another rate stays in step.
export const angleSeconds = (frame: number, timelineRate: number | undefined): number =>
  Math.max(0, frame / (timelineRate || defaultRate));

// As many columns as the smallest whole number not below √n.
export const angleColumns = (n: number): number => Math.max(1, Math.ceil(Math.sqrt(n)));

export interface Group {
  in: number;
  len: number;
}

// The stretch of the group's clock every angle has pictures for: none
// starts before its media, none runs past its end.
export function groupSpan(angles: readonly Angle[], sources: Record<string, Source | undefined>, timelineRate: number | undefined): Group {
  const rate = timelineRate || defaultRate;
  const start = Math.max(0, ...angles.map((a) => -(a.offset ?? 0)));
  const ends = angles.map((a) => {
    const source = sources[a.src];
    const frames = source ? sourceLength({ ...source, fps: source.fps || defaultRate, frames: source.frames ?? 0 }, rate) : 0;
    return frames - (a.offset ?? 0);
  });
  return { in: start, len: Math.min(...ends) - start };
}

// Cuts the multicam clip under the playhead to the angle at index; whether
// there was one to cut. The edits land on their own.
export function cutToAngle(index: number): boolean {
  const p = playheadFrame();
  const clip = multicamClipAt(readNow().tl, p);
  if (!clip || !clip.angles || index < 0 || index >= clip.angles.length) return false;
  const track = clip.track;
  void (async () => {
    if (p > clip.at && !(await runEdit([{ op: "split", at: p, tracks: [track] }]))) return;
    const tl = readNow().tl;
    const piece = tl && clipAt(tl, track, p);
    if (piece) await runEdit([{ op: "angle", clip: piece.id, angle: index }]);
  })();
  return true;
}

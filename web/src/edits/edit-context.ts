// What the timeline's edit actions read: the timeline seen on screen, the
// playhead and the destination tracks.
import type { Clip, Timeline } from "../lib/records";
import { clipAt, clipWithLinks, topPictureClipAt } from "../lib/timeline";
import { players, viewNow } from "../view/view";
import { seenTimeline } from "../state/store";

export const seen = (): Timeline | undefined => seenTimeline();

export const rateOf = (tl: Timeline) => tl.fps || 29.97;

// The record player's frame, 0 without a player.
export const playhead = (): number => Math.round(players.record?.clock.get() ?? 0);

export const videoTarget = (): string => viewNow().v ?? "V1";

// The clips of the selected clips' linked groups, each once.
export function selectedGroups(tl: Timeline): Clip[] {
  const out = new Map<string, Clip>();
  for (const id of viewNow().sel) for (const c of clipWithLinks(tl, id)) out.set(c.id, c);
  return [...out.values()];
}

export const tracksOf = (clips: readonly Clip[]) => [...new Set(clips.map((c) => c.track))];

// The clip under the playhead on the destination video track, else the
// topmost picture there.
export function clipUnderPlayhead(tl: Timeline, frame = playhead()): Clip | undefined {
  return clipAt(tl, videoTarget(), frame) ?? topPictureClipAt(tl, frame);
}

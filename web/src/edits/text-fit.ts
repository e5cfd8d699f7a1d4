// Keeps the texts above V1 inside the cut when an edit changes V1's length:
// each one past the new end is trimmed, moved to end there, or dropped when
// no row has room.
import { plural } from "../i18n/language";
import { notify } from "../kit/notices";
import type { Clip, Timeline } from "../lib/records";
import { clipEnd } from "../lib/timeline";
import { runEdit, type Command } from "./edit-wrapper";
import { applyCommands } from "../loading/timelines";

export const isText = (clip: Clip) => Boolean(clip.title || clip.motion);

export function mainEnd(tl: Timeline): number {
  return tl.clips.filter((c) => c.track === "V1").reduce((end, c) => Math.max(end, clipEnd(c)), 0);
}

type Range = [number, number];

const overlaps = (ranges: Range[] | undefined, from: number, to: number) => (ranges ?? []).some(([a, b]) => a < to && b > from);

export function textFit(tl: Timeline): { commands: Command[]; dropped: number } {
  const t = mainEnd(tl);
  const texts = tl.clips.filter((c) => c.track !== "V1" && isText(c) && clipEnd(c) > t).sort((a, b) => a.at - b.at);
  const moving = new Set(texts.map((c) => c.id));
  const ranges = new Map<string, Range[]>();
  const add = (track: string, range: Range) => ranges.set(track, [...(ranges.get(track) ?? []), range]);
  for (const c of tl.clips) if (c.track !== "V1" && !moving.has(c.id)) add(c.track, [c.at, clipEnd(c)]);

  const commands: Command[] = [];
  let dropped = 0;
  const others = tl.tracks.filter((r) => r.kind === "video" && r.id !== "V1" && !r.lock).map((r) => r.id);
  for (const clip of texts) {
    if (clip.at < t) {
      commands.push({ op: "trim", clip: clip.id, edge: "tail", delta: t - clipEnd(clip) });
      add(clip.track, [clip.at, t]);
      continue;
    }
    const kept = Math.min(clip.len, t);
    const at = t - kept;
    const track = kept >= 1 ? [clip.track, ...others.filter((r) => r !== clip.track)].find((r) => !overlaps(ranges.get(r), at, t)) : undefined;
    if (track === undefined) {
      commands.push({ op: "delete", clips: [clip.id] });
      dropped++;
      continue;
    }
    if (kept < clip.len) commands.push({ op: "trim", clip: clip.id, edge: "tail", delta: kept - clip.len });
    commands.push({ op: "move", clip: clip.id, at, ...(track !== clip.track ? { track } : {}) });
    add(track, [at, t]);
  }
  return { commands, dropped };
}

// The commands with the text fit of what they leave, in one request; a dry
// run that fails leaves the fit out.
export async function fittedEdit(commands: Command[], label?: string): Promise<boolean> {
  let fit: { commands: Command[]; dropped: number } = { commands: [], dropped: 0 };
  try {
    const dry = await applyCommands(commands, { label, dryRun: true });
    if (dry.status === "ok" && dry.timeline) fit = textFit(dry.timeline);
  } catch {
    // The edit itself tells its failure below.
  }
  const landed = await runEdit([...commands, ...fit.commands], label);
  if (landed && fit.dropped > 0) {
    notify(
      plural(
        fit.dropped,
        "{n} text past the new end had no room and went (Undo brings it back)",
        "{n} texts past the new end had no room and went (Undo brings them back)",
        { n: fit.dropped },
      ),
    );
  }
  return landed !== undefined;
}

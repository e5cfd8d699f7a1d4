// Small operations several panels start with one press: an op by name,
// hearing the timeline's unheard sound, captions, tightening pauses, and
// removing media with its clips (with an undo).
import { PlainError } from "../state/requests";
import { sendEdit, type Envelope } from "../edits/send-edit";
import { readNow, type Json } from "../state/store";
import { openTimeline, removeSources as dropSources, restoreSources as putBackSources, tellRefusal } from "../loading/timelines";
import { plural, translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { setView, viewNow } from "../view/view";
import type { Clip, Track } from "../lib/records";

// The op's result; any refusal throws with the backend's sentence.
export async function postOp(name: string, args: Json = {}): Promise<Json> {
  const response = await fetch(`api/ops/${encodeURIComponent(name)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const envelope = (await response.json().catch(() => ({}))) as Envelope;
  if (!response.ok || envelope?.status !== "ok") {
    throw new PlainError(envelope?.error || translate("That could not be done"));
  }
  return envelope.result ?? {};
}

export interface SoundEntry {
  src: string;
  name: string;
  heard: boolean;
}

// Whether the cut plays a clip's sound, as the words in the cut are read: a
// clip that is off or frozen, a muted sound row or a hidden picture row
// plays none.
function playsSound(clip: Clip, tracks: Track[]): boolean {
  if (clip.off || clip.freeze) return false;
  const track = tracks.find((t) => t.id === clip.track);
  if (!track) return true;
  if (track.kind === "audio") return !track.mute;
  if (track.kind === "video") return !track.off;
  return false;
}

// One entry per source with sound under the clips on screen, in clip order.
// Pictures, titles and adjustment layers hold no speech and are left out. A
// source is heard once a hearing has finished, even one that found no words,
// or once it has lines (subtitles read in give lines without timed words).
export function clipsWithSound(): SoundEntry[] {
  const s = readNow();
  const tracks = s.tl?.tracks ?? [];
  const out: SoundEntry[] = [];
  for (const clip of s.tl?.clips ?? []) {
    const source = clip.src ? s.sources[clip.src] : undefined;
    if (clip.title || clip.adjustment || !source?.audio || source.still) continue;
    if (!playsSound(clip, tracks) || out.some((e) => e.src === source.id)) continue;
    out.push({ src: source.id, name: source.name, heard: Boolean(source.heard) || (source.lines ?? []).length > 0 });
  }
  return out;
}

export async function hearUnheard(told?: (name: string) => void): Promise<number> {
  let words = 0;
  for (const entry of clipsWithSound().filter((e) => !e.heard)) {
    told?.(entry.name);
    const result = await postOp("media.transcribe", { src: entry.src });
    words += typeof result.words === "number" ? result.words : 0;
  }
  const id = readNow().tl?.id;
  if (id) await openTimeline(id);
  return words;
}

async function editOrSay(ops: Json[], label: string, fallback: string): Promise<void> {
  try {
    const answer = await sendEdit(ops, label);
    if (answer.status !== "ok") tellRefusal(answer, fallback);
  } catch (error) {
    notifyFailure(error, fallback);
  }
}

export function makeCaptions(look: string, short = false): Promise<void> {
  const op: Json = { op: "text.captions", look, ...(short ? { chars: 16, lines: 1 } : {}) };
  return editOrSay([op], translate("Captions"), translate("No captions were made"));
}

export function tightenPauses(): Promise<void> {
  return editOrSay([{ op: "timeline.tighten" }], translate("Tighten pauses"), translate("Nothing to tighten"));
}

// Removes the sources and every clip that uses them, offering Undo.
export async function removeSources(ids: string[]): Promise<void> {
  if (ids.length === 0) return;
  const name =
    ids.length === 1
      ? readNow().sources[ids[0]]?.name ?? translate("the clip")
      : translate("{n} clips", { n: ids.length });
  let removed: Record<string, unknown>;
  try {
    removed = await dropSources(ids, true);
  } catch (error) {
    notifyFailure(error, translate("{name} could not be removed", { name }));
    return;
  }
  const counts = Object.values(removed).map((n) => (typeof n === "number" ? n : 0));
  const clips = counts.reduce((a, b) => a + b, 0);
  const where = Object.keys(removed).length > 1 ? translate("the timelines") : translate("the timeline");
  const src = viewNow().src;
  if (src && ids.includes(src)) setView({ src: undefined, srcIn: undefined, srcOut: undefined });
  const title =
    clips > 0
      ? plural(clips, "Removed {name} and its {n} clip on {where}", "Removed {name} and its {n} clips on {where}", { name, n: clips, where })
      : translate("Removed {name}", { name });
  notify(title, {
    undo: () => {
      putBackSources(ids, true).catch((error) => notifyFailure(error, translate("It could not be put back")));
    },
  });
}

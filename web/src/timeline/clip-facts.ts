// What a clip box shows of its clip: name, media label, gain, whether it is
// graded or offline, and its tip and accessible label.
import { translate } from "../i18n/language";
import type { Clip, Media, Source, Track } from "../lib/records";
import { isGenerated, timeCode } from "../lib/timeline";

export function mediaEntry(clip: Clip, source: Source | undefined): Media | undefined {
  return source?.media.find((m) => m.key === clip.media);
}

export function isOffline(clip: Clip, track: Track, source: Source | undefined): boolean {
  if (isGenerated(clip)) return false;
  if (!source) return true;
  if (track.kind === "video") return mediaEntry(clip, source) === undefined;
  return track.kind === "audio" && !source.audio;
}

export function clipName(clip: Clip, source: Source | undefined): string {
  if (clip.title) return clip.title.text.split("\n")[0];
  if (clip.motion) return clip.motion.name;
  if (clip.adjustment) return translate("Adjustment layer");
  return source?.name ?? clip.src;
}

export const isGraded = (clip: Clip) => Object.values(clip.grade ?? {}).some((v) => v !== undefined && v !== null);

// The media label shown beside the name: none for the source's plate.
export function mediaLabel(clip: Clip, source: Source | undefined): string | undefined {
  const entry = mediaEntry(clip, source);
  return entry && entry.kind !== "plate" ? entry.label : undefined;
}

// A gain in dB with one decimal and its sign; no sign for 0.
export function gainText(gain: number): string {
  const text = Math.abs(gain).toFixed(1);
  const sign = gain > 0 ? "+" : gain < 0 ? "−" : "";
  return `${sign}${text} dB`;
}

// The quieter words after the name: media label, gain, graded.
export function clipNotes(clip: Clip, source: Source | undefined): string[] {
  const notes: string[] = [];
  const label = mediaLabel(clip, source);
  if (label) notes.push(label);
  if (clip.gain !== undefined) notes.push(gainText(clip.gain));
  if (isGraded(clip)) notes.push(translate("Graded"));
  return notes;
}

export function clipTip(clip: Clip, source: Source | undefined, fps: number): string {
  const parts: string[] = [];
  if (clip.title) parts.push(translate("Title"));
  else if (clip.motion) parts.push(translate("Motion"));
  parts.push(clipName(clip, source));
  const label = mediaLabel(clip, source);
  if (label) parts.push(label);
  parts.push(timeCode(clip.len, fps));
  return parts.join(" · ");
}

export function clipAriaLabel(clip: Clip, source: Source | undefined, fps: number, startAt: number): string {
  return translate("{name}, starts at {start}, {length} long", {
    name: clipName(clip, source),
    start: timeCode(startAt + clip.at, fps),
    length: timeCode(clip.len, fps),
  });
}

// A title's text as its box shows it: trimmed, at most three lines.
export function titleLines(clip: Clip): string {
  const text = (clip.title?.text ?? "").trim();
  return text ? text.split("\n").slice(0, 3).join("\n") : translate("Title");
}

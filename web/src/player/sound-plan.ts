// What a play of a timeline sounds from a frame on, worked out without the
// audio context: the mixdown when the sound needs the backend's processing,
// else each sound clip with its offset, rate and level envelope.
import type { Clip, Timeline } from "../lib/records";
import { clipSpeed, dissolveSplit, hasSpeedKeys, sourceFrameAt, type Sources } from "../lib/timeline";
import type { SoundBuffer } from "./sound-buffers";

const some = (list: readonly unknown[] | undefined) => (list?.length ?? 0) > 0;

export function needsMixdown(tl: Timeline): boolean {
  const audio = new Set(tl.tracks.filter((t) => t.kind === "audio").map((t) => t.id));
  if (tl.tracks.some((t) => some(t.fx) || (t.pan ?? 0) !== 0)) return true;
  return tl.clips.some(
    (c) =>
      some(c.afx) || (c.pan ?? 0) !== 0 || some(c.route) || some(c.anim?.gain) || some(c.anim?.pan) ||
      (audio.has(c.track) && hasSpeedKeys(c)),
  );
}

// The address changes whenever tracks or clips do, so a decoded mixdown is
// reused exactly while it still holds; the backend ignores `h`.
export function mixdownHash(tl: Timeline): string {
  const text = JSON.stringify([tl.tracks, tl.clips]);
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0;
  return String(h >>> 0);
}

export function mixdownUrl(tl: Timeline, proposal?: string): string {
  return `api/timelines/${tl.id}/mixdown?h=${mixdownHash(tl)}` + (proposal ? `&proposal=${proposal}` : "");
}

// One gain step: set at the first, then linear ramps; times in seconds from T.
export interface GainPoint {
  at: number;
  value: number;
}

export interface PlannedSound {
  address: string;
  reversed: boolean;
  at: number;
  offset: number;
  duration: number;
  rate: number;
  gains: GainPoint[];
}

export interface SoundPlan {
  mixdown?: { address: string; offset: number };
  clips: PlannedSound[];
  // Sound that was not decoded yet: loaded now, heard from the next play.
  wanted: string[];
}

const dbToGain = (db: number) => Math.pow(10, db / 20);

function silenced(tl: Timeline): Set<string> {
  const audio = tl.tracks.filter((t) => t.kind === "audio");
  const solo = audio.some((t) => t.solo);
  return new Set(audio.filter((t) => t.mute || (solo && !t.solo)).map((t) => t.id));
}

function skipped(clip: Clip): boolean {
  return Boolean(clip.off || clip.title || clip.motion || clip.freeze);
}

// ready(address) answers a decoded buffer or nothing.
export function planSound(
  tl: Timeline,
  sources: Sources,
  n: number,
  ready: (address: string) => SoundBuffer | undefined,
  proposal?: string,
): SoundPlan {
  const fps = tl.fps || 30;
  const wanted: string[] = [];
  if (needsMixdown(tl)) {
    const address = mixdownUrl(tl, proposal);
    if (ready(address)) return { mixdown: { address, offset: n / fps }, clips: [], wanted };
    wanted.push(address);
  }
  const audio = new Map(tl.tracks.filter((t) => t.kind === "audio").map((t) => [t.id, t]));
  const quiet = silenced(tl);
  const clips: PlannedSound[] = [];
  // Neighbours by track and frame, so a long timeline is not searched per clip.
  const starting = new Map<string, Clip>();
  const ending = new Map<string, Clip>();
  for (const c of tl.clips) {
    if (!starting.has(`${c.track}@${c.at}`)) starting.set(`${c.track}@${c.at}`, c);
    if (!ending.has(`${c.track}@${c.at + c.len}`)) ending.set(`${c.track}@${c.at + c.len}`, c);
  }
  for (const clip of tl.clips) {
    const track = audio.get(clip.track);
    const address = clip.src ? sources[clip.src]?.audio : undefined;
    if (!track || quiet.has(track.id) || skipped(clip) || !address) continue;
    const before = clip.dissolve ? ending.get(`${clip.track}@${clip.at}`) : undefined;
    const next = starting.get(`${clip.track}@${clip.at + clip.len}`);
    const into = before ? dissolveSplit(before, clip, sources, fps) : { before: 0, after: 0 };
    const out = next?.dissolve ? dissolveSplit(clip, next, sources, fps) : { before: 0, after: 0 };
    const f = into.before;
    const g = out.after;
    const s = clip.at - f;
    const v = f + clip.len + g;
    if (s + v <= n) continue;
    const buffer = ready(address);
    if (!buffer) {
      if (!wanted.includes(address)) wanted.push(address);
      continue;
    }
    const b = Math.max(0, n - s);
    const x = Math.max(0, s - n) / fps;
    const speed = clipSpeed(clip);
    const e = sourceFrameAt(clip, b - f) / fps;
    const reversed = speed < 0;
    const offset = reversed ? buffer.duration - e - 1 / fps : e;
    const duration = ((v - b) * Math.abs(speed)) / fps;
    if (!(duration > 0) || offset < 0 || offset >= buffer.duration) continue;
    const fadeIn = before ? into.before + into.after : (clip.fade_in ?? 0);
    const fadeOut = next?.dissolve ? out.before + out.after : (clip.fade_out ?? 0);
    const env = (k: number) => {
      let level = 1;
      if (fadeIn > 0) level = Math.min(level, k / fadeIn);
      if (fadeOut > 0) level = Math.min(level, (v - k) / fadeOut);
      return Math.min(1, Math.max(0, level));
    };
    const level = dbToGain((clip.gain ?? 0) + (track.gain ?? 0));
    const gains: GainPoint[] = [{ at: x, value: level * env(b) }];
    const turns = [...new Set([fadeIn, v - fadeOut, v])].filter((k) => k > b && k <= v).sort((p, q) => p - q);
    for (const k of turns) gains.push({ at: x + (k - b) / fps, value: level * env(k) });
    clips.push({ address, reversed, at: x, offset, duration, rate: Math.abs(speed), gains });
  }
  return { clips, wanted };
}

// Timeline arithmetic the page needs to draw, play and edit without asking
// the backend. Frames are integers of the timeline's rate unless said otherwise.
import type { Clip, Effect, Grade, Key, Layer, Source, Timeline, Track } from "./records";

const tiny = 0.000001;

export function ease(kind: string | undefined, t: number): number {
  const x = Math.min(1, Math.max(0, t));
  switch (kind) {
    case "in":
      return x ** 3;
    case "out":
      return 1 - (1 - x) ** 3;
    case "inout":
      return x < 0.5 ? 4 * x ** 3 : 1 - (-2 * x + 2) ** 3 / 2;
    case "hold":
      return x === 1 ? 1 : 0;
    case "back":
      return 1 + 2.70158 * (x - 1) ** 3 + 1.70158 * (x - 1) ** 2;
    default:
      return x;
  }
}

export function valueAt(keys: readonly Key[] | undefined, frame: number, fallback: number): number {
  if (!keys || keys.length === 0) return fallback;
  if (frame <= keys[0].f) return keys[0].v;
  for (let i = 1; i < keys.length; i++) {
    const a = keys[i - 1];
    const b = keys[i];
    if (frame < b.f) {
      if (a.f === b.f) return b.v;
      return a.v + (b.v - a.v) * ease(a.ease, (frame - a.f) / (b.f - a.f));
    }
  }
  return keys[keys.length - 1].v;
}

export function effectOf(clip: Clip, kind: string): Effect | undefined {
  return clip.fx?.find((e) => e.kind === kind);
}

export function effectAmountAt(clip: Clip, effect: Effect, frame: number): number {
  return valueAt(clip.anim?.[effect.kind], frame, effect.amount ?? 0);
}

export function clipSpeed(clip: Clip): number {
  return clip.speed ? clip.speed : 1;
}

export function hasSpeedKeys(clip: Clip): boolean {
  return (clip.anim?.speed?.length ?? 0) > 0 && !clip.freeze;
}

export function speedAt(clip: Clip, offset: number): number {
  return hasSpeedKeys(clip) ? valueAt(clip.anim?.speed, offset, clipSpeed(clip)) : clipSpeed(clip);
}

export function sourceTravel(clip: Clip, offset: number): number {
  if (offset <= 0) return 0;
  const n = Math.ceil(4 * offset);
  const width = offset / n;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += speedAt(clip, (i + 0.5) * width) * width;
  return sum;
}

export function steppedOffset(clip: Clip, offset: number): number {
  const steps = effectOf(clip, "steps");
  if (!steps || !((steps.amount ?? 0) > 0)) return offset;
  const speed = steps.speed ?? 0;
  const step = speed >= 2 ? Math.min(6, Math.round(speed)) : 2;
  return Math.floor(offset / step) * step;
}

export function sourceFramesUsed(clip: Clip): number {
  if (clip.freeze) return 1;
  if (hasSpeedKeys(clip)) {
    let sum = 0;
    let most = 0;
    for (let r = 0; r < 2 * clip.len; r++) {
      sum += speedAt(clip, (r + 0.5) / 2) / 2;
      most = Math.max(most, sum);
    }
    return Math.max(1, Math.ceil(most - tiny));
  }
  return Math.max(1, Math.ceil(clip.len * Math.abs(clipSpeed(clip)) - tiny));
}

export function sourceFrameAt(clip: Clip, offset: number): number {
  const o = steppedOffset(clip, offset);
  if (clip.freeze) return clip.in;
  if (hasSpeedKeys(clip)) return clip.in + sourceTravel(clip, o);
  const s = clipSpeed(clip);
  if (s < 0) return clip.in + sourceFramesUsed(clip) - 1 + o * s;
  return clip.in + o * s;
}

export function shakeOffsets(seconds: number, frequency: number): [number, number, number] {
  const w = 2 * Math.PI * (frequency > 0 ? frequency : 12) * seconds;
  return [
    0.6 * Math.sin(w + 1.3) + 0.4 * Math.sin(2.37 * w + 0.2),
    0.6 * Math.sin(1.13 * w + 2.1) + 0.4 * Math.sin(2.71 * w + 4),
    0.5 * Math.sin(0.87 * w + 0.7) + 0.5 * Math.sin(1.93 * w + 3.3),
  ];
}

export function isFlat(layer: Layer): boolean {
  return !layer.pin && !layer.rot_x && !layer.rot_y;
}

export type Point = [number, number];

export function cornerPoints(layer: Layer, w: number, h: number, W: number, H: number): Point[] {
  const pin = layer.pin;
  if (pin) return [0, 1, 2, 3].map((i) => [pin[2 * i] * W, pin[2 * i + 1] * H]);
  const cx = W / 2 + (layer.x ?? 0) * W;
  const cy = H / 2 + (layer.y ?? 0) * H;
  const scale = layer.scale ?? 1;
  const hw = (w * scale) / 2;
  const hh = (h * scale) / 2;
  const L = ((layer.persp ?? 0) > 0 ? layer.persp! : 2) * Math.max(W, H);
  const rad = Math.PI / 180;
  const [c, s] = [Math.cos((layer.rot ?? 0) * rad), Math.sin((layer.rot ?? 0) * rad)];
  const [cy2, sy2] = [Math.cos((layer.rot_y ?? 0) * rad), Math.sin((layer.rot_y ?? 0) * rad)];
  const [cx3, sx3] = [Math.cos((layer.rot_x ?? 0) * rad), Math.sin((layer.rot_x ?? 0) * rad)];
  const corners: Point[] = [[-hw, -hh], [hw, -hh], [hw, hh], [-hw, hh]];
  return corners.map(([dx, dy]) => {
    const x1 = dx * c - dy * s;
    const y1 = dx * s + dy * c;
    const x2 = x1 * cy2;
    const z2 = -x1 * sy2;
    const y3 = y1 * cx3 - z2 * sx3;
    const z3 = y1 * sx3 + z2 * cx3;
    const k = L / Math.max(0.05 * L, L + z3);
    return [x2 * k + cx, y3 * k + cy];
  });
}

const fullFramePin = [0, 0, 1, 0, 1, 1, 0, 1];
const pinNames = ["pin0x", "pin0y", "pin1x", "pin1y", "pin2x", "pin2y", "pin3x", "pin3y"];

export function layerAt(clip: Clip, offset: number, rate: number): Layer {
  const base: Layer = clip.layer ?? { opacity: 1, scale: 1 };
  const anim = clip.anim ?? {};
  const at = (name: keyof Layer, fallback: number) => valueAt(anim[name], offset, fallback);
  const layer: Layer = {
    scale: at("scale", base.scale ?? 1),
    x: at("x", base.x ?? 0),
    y: at("y", base.y ?? 0),
    rot: at("rot", base.rot ?? 0),
    opacity: at("opacity", base.opacity ?? 1),
    rot_x: at("rot_x", base.rot_x ?? 0),
    rot_y: at("rot_y", base.rot_y ?? 0),
    persp: base.persp ?? 0,
  };
  // A pin of any other length than four corners is no pin.
  const pin = base.pin?.length === 8 ? base.pin : undefined;
  if (pin || (anim.pin0x?.length ?? 0) > 0) {
    const fallback = pin ?? fullFramePin;
    layer.pin = pinNames.map((name, i) => valueAt(anim[name], offset, fallback[i]));
  }
  const shake = effectOf(clip, "shake");
  if (shake) {
    const strength = valueAt(anim.shake, offset, shake.amount ?? 0);
    if (strength > 0) {
      const [a, b, c] = shakeOffsets(offset / Math.max(1, rate), shake.speed ?? 0);
      layer.x! += 0.03 * strength * a;
      layer.y! += 0.03 * strength * b;
      layer.rot! += 1.5 * strength * c;
    }
  }
  return layer;
}

const animatedNames = ["scale", "x", "y", "rot", "rot_x", "rot_y", ...pinNames];

export function isAnimated(clip: Clip): boolean {
  return animatedNames.some((n) => (clip.anim?.[n]?.length ?? 0) > 1) || effectOf(clip, "shake") !== undefined;
}

export const clipEnd = (clip: Clip) => clip.at + clip.len;

export function timelineLength(tl: Timeline): number {
  return tl.clips.reduce((most, c) => Math.max(most, clipEnd(c)), 0);
}

export const clipsOnTrack = (tl: Timeline, trackId: string): Clip[] => tl.clips.filter((c) => c.track === trackId);
export const clipById = (tl: Timeline, id: string): Clip | undefined => tl.clips.find((c) => c.id === id);
export const trackById = (tl: Timeline, id: string): Track | undefined => tl.tracks.find((t) => t.id === id);
// The first of the selected ids that is a clip of this timeline.
export const firstSelectedClip = (tl: Timeline, sel: readonly string[]): Clip | undefined =>
  sel.map((id) => clipById(tl, id)).find((c): c is Clip => c !== undefined);

export function clipAt(tl: Timeline, trackId: string, frame: number): Clip | undefined {
  return tl.clips.find((c) => c.track === trackId && c.at <= frame && frame < clipEnd(c));
}

export function topPictureClipAt(tl: Timeline, frame: number): Clip | undefined {
  for (let i = tl.tracks.length - 1; i >= 0; i--) {
    const track = tl.tracks[i];
    if (track.kind !== "video" || track.off) continue;
    const found = tl.clips.find(
      (c) => c.track === track.id && !c.off && !c.title && c.at <= frame && frame < clipEnd(c),
    );
    if (found) return found;
  }
  return undefined;
}

export const isGenerated = (clip: Clip) => Boolean(clip.title || clip.motion || clip.adjustment);

export function clipBefore(tl: Timeline, clip: Clip): Clip | undefined {
  return tl.clips.find((c) => c !== clip && c.id !== clip.id && c.track === clip.track && clipEnd(c) === clip.at);
}

export function clipAfter(tl: Timeline, clip: Clip): Clip | undefined {
  return tl.clips.find((c) => c !== clip && c.id !== clip.id && c.track === clip.track && c.at === clipEnd(clip));
}

const stillLength = 4194304;
const generatedHandle = 1048576;

export function sourceLength(source: Source | undefined, rate: number | undefined): number {
  if (!source) return 0;
  if (source.still) return stillLength;
  const frames = source.frames ?? 0;
  if (!rate || !source.fps || Math.abs(source.fps - rate) < 0.001) return frames;
  return Math.floor((frames / source.fps) * rate + tiny);
}

// How long a source lasts when placed without an out mark: the whole of a
// film; a still offers any length, so it lasts what its record says (the
// project's still length when it came in), else 5 s.
export function dropLength(source: Source, rate: number): number {
  if (!source.still) return sourceLength(source, rate);
  const seconds = source.frames && source.fps ? source.frames / source.fps : 5;
  return Math.max(1, Math.round(seconds * rate));
}

export function sourceLengthAtLeastOne(source: Source | undefined, rate: number): number {
  const scaled = Math.round(((source?.frames || 1) / (source?.fps || rate)) * rate);
  return Math.max(1, Math.min(sourceLength(source, rate), scaled));
}

export function sourceToTimelineFrames(source: Source | undefined, frames: number, rate: number | undefined): number {
  if (!source?.fps || !rate) return frames;
  return Math.round((frames / source.fps) * rate);
}

export function timelineToSourceFrames(source: Source | undefined, frames: number, rate: number | undefined): number {
  if (!source?.fps || !rate) return frames;
  return Math.round((frames / rate) * source.fps);
}

export type Sources = Readonly<Record<string, Source | undefined>>;

export function handles(clip: Clip, sources: Sources, rate: number): { before: number; after: number } {
  const source = clip.src ? sources[clip.src] : undefined;
  if (isGenerated(clip) || clip.freeze || source?.still) return { before: generatedHandle, after: generatedHandle };
  const used = sourceFramesUsed(clip);
  const available = source ? sourceLength(source, rate) : clip.in + used;
  const speed = clipSpeed(clip);
  const travel = hasSpeedKeys(clip) ? used : clip.len * Math.abs(speed);
  let before = clip.in;
  let after = available - clip.in - travel;
  if (speed < 0) [before, after] = [after, before];
  const per = Math.abs(speed);
  return { before: Math.trunc(before / per + tiny), after: Math.trunc(after / per + tiny) };
}

export function dissolveSplit(
  previous: Clip | undefined,
  clip: Clip,
  sources: Sources,
  rate: number,
): { before: number; after: number } {
  const d = clip.dissolve ?? 0;
  if (!previous || d <= 0) return { before: 0, after: 0 };
  const roomBefore = Math.min(handles(clip, sources, rate).before, previous.len);
  const roomAfter = Math.min(handles(previous, sources, rate).after, clip.len);
  let after = Math.min(d - Math.floor(d / 2), roomAfter);
  const before = Math.min(d - after, roomBefore);
  after = Math.min(d - before, roomAfter);
  return { before, after };
}

export type Matrix = number[][];

const [wr, wg, wb] = [0.2126, 0.7152, 0.0722];

function compose(next: number[][], m: Matrix): Matrix {
  // next is 3x3 (optionally with an offset column); applied after m.
  return [0, 1, 2].map((r) => {
    const row = [0, 1, 2, 3].map((c) => next[r][0] * m[0][c] + next[r][1] * m[1][c] + next[r][2] * m[2][c]);
    row[3] += next[r][3] ?? 0;
    return row;
  });
}

export function gradeMatrix(grade: Grade | undefined): Matrix {
  let m: Matrix = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0]];
  if (!grade) return m;
  const diagonal = (a: number, b: number, c: number) => [[a, 0, 0], [0, b, 0], [0, 0, c]];
  const gain = 2 ** (grade.exposure ?? 0);
  m = compose(diagonal(gain, gain, gain), m);
  const temp = grade.temp ?? 0;
  const tint = grade.tint ?? 0;
  if (temp || tint) m = compose(diagonal(1 + 0.2 * temp, 1 - 0.2 * tint, 1 - 0.2 * temp), m);
  if (grade.hue) {
    const c = Math.cos((grade.hue * Math.PI) / 180);
    const s = Math.sin((grade.hue * Math.PI) / 180);
    m = compose(
      [
        [wr + c * (1 - wr) - s * wr, wg - c * wg - s * wg, wb - c * wb + s * (1 - wb)],
        [wr - c * wr + 0.143 * s, wg + c * (1 - wg) + 0.14 * s, wb - c * wb - 0.283 * s],
        [wr - c * wr - s * (1 - wr), wg - c * wg + s * wg, wb + c * (1 - wb) + s * wb],
      ],
      m,
    );
  }
  if (grade.saturation) {
    const k = 1 + grade.saturation;
    m = compose(
      [
        [wr + k * (1 - wr), wg - k * wg, wb - k * wb],
        [wr - k * wr, wg + k * (1 - wg), wb - k * wb],
        [wr - k * wr, wg - k * wg, wb + k * (1 - wb)],
      ],
      m,
    );
  }
  if (grade.contrast) {
    const k = 1 + grade.contrast;
    const o = 0.5 * (1 - k);
    m = compose([[k, 0, 0, o], [0, k, 0, o], [0, 0, k, o]], m);
  }
  return m;
}

export function cutPoints(tl: Timeline, trackIds?: readonly string[]): number[] {
  const points = new Set<number>([0]);
  for (const c of tl.clips) {
    if (trackIds && !trackIds.includes(c.track)) continue;
    points.add(c.at);
    points.add(clipEnd(c));
  }
  return [...points].sort((a, b) => a - b);
}

export function clipWithLinks(tl: Timeline, id: string): Clip[] {
  const clip = clipById(tl, id);
  if (!clip) return [];
  if (!clip.link) return [clip];
  return [clip, ...tl.clips.filter((c) => c !== clip && c.link === clip.link)];
}

const two = (n: number) => String(n).padStart(2, "0");

export function timeCode(frame: number, rate: number | undefined): string {
  const n = Math.round(rate || 0) || 24;
  const rounded = Math.round(frame);
  const i = Math.abs(rounded);
  const seconds = Math.floor(i / n);
  const text = [Math.floor(seconds / 3600), Math.floor(seconds / 60) % 60, seconds % 60, i % n].map(two).join(":");
  return rounded < 0 ? "-" + text : text;
}

// A typed time code in frames: "HH:MM:SS:FF", or its trailing fields alone
// ("2:10" is two seconds and ten frames); without separators the digits are
// read in pairs from the right. "frames" when the frame field runs past the
// rate, "unreadable" for anything else that is not a time code.
export function readTimeCode(text: string, rate: number | undefined): number | "frames" | "unreadable" {
  const n = Math.round(rate || 0) || 24;
  const typed = text.trim();
  const bare = /^\d{1,8}$/.test(typed) ? typed.padStart(Math.ceil(typed.length / 2) * 2, "0").match(/\d\d/g) : undefined;
  const fields = bare ?? (/^\d+([:;.]\d+){0,3}$/.test(typed) ? typed.split(/[:;.]/) : undefined);
  if (!fields) return "unreadable";
  const [frames, seconds = 0, minutes = 0, hours = 0] = fields.map(Number).reverse();
  if (seconds >= 60 || minutes >= 60) return "unreadable";
  if (frames >= n) return "frames";
  return ((hours * 60 + minutes) * 60 + seconds) * n + frames;
}

export function timelineTimeCode(tl: Timeline, frame: number): string {
  return timeCode((tl.start ?? 0) + frame, tl.fps);
}

export interface SpokenLine {
  clip: string;
  at: number;
  len: number;
  text: string;
}

export function spokenLines(tl: Timeline, sources: Sources, trackId = "A1"): SpokenLine[] {
  const out: SpokenLine[] = [];
  for (const clip of tl.clips) {
    if (clip.track !== trackId) continue;
    const lines = (clip.src ? sources[clip.src]?.lines : undefined) ?? [];
    for (const line of lines) {
      const start = Math.max(line.in, clip.in);
      const end = Math.min(line.out, clip.in + clip.len);
      if (end - start < 4) continue;
      out.push({ clip: clip.id, at: clip.at + start - clip.in, len: end - start, text: line.text });
    }
  }
  return out;
}

export function secondsText(frames: number, rate: number | undefined): string {
  return `${Math.round((frames / (rate || 30)) * 10) / 10} s`;
}

// What a viewer draws of a timeline: which clips show over which frames, with
// their fades and dissolves, and each one's layer record at a frame.
import type { Clip, Effect, Grade, Qualifier, Source, Timeline } from "../lib/records";
import {
  clipAfter, clipBefore, cornerPoints, dissolveSplit, effectAmountAt, effectOf, isAnimated, isFlat, isGenerated,
  layerAt as transformAt, valueAt, type Sources,
} from "../lib/timeline";
import type { Layer as Transform } from "../lib/records";
import { fitAspect } from "./geometry";
import { gradeAt } from "./grade";
import { masksAt, type MaskAt } from "./masks";

export type { Transform };

// One stretch of one clip on the preview.
export interface LayerEntry {
  clip: Clip;
  src?: Source;
  a: number; // first frame shown
  b: number; // the frame after the last one shown
  up: number; // frames of fade-in from a
  down: number; // frames of fade-out back from b
  rank: number; // the track's index among all tracks; higher lies above
}

// An effect as drawn at one frame: its amount there is k.
export type EffectItem = Omit<Effect, "amount" | "speed"> & { k: number };

// A grading node that is on, as drawn: mode 0 serial, 1 parallel, 2 layer.
export interface GradeNode {
  grade: Grade;
  key?: Qualifier;
  masks?: MaskAt[];
  invert: boolean;
  mode: number;
  mix: number;
}

// A picture the compositor can upload: a video element, an image, a canvas.
export type Picture = TexImageSource;

// One layer at one frame.
export interface PreviewLayer {
  pic?: Picture;
  under: boolean; // an adjustment layer: draws the picture composed so far
  ar: number;
  xs: Transform[]; // the transform, or the motion-blur samples in time order
  crop: [number, number, number, number];
  round: number;
  tile: boolean;
  grade?: Grade;
  masks?: MaskAt[];
  secs?: GradeNode[];
  rank: number;
  matte?: string;
  alpha: number;
  blend: string;
  fx: EffectItem[];
  fill: number;
  f: number;
  id: string;
  live: boolean;
  stacked?: boolean;
  // The colour table query of the picture's source, set by the player.
  input?: string;
  matteOf?: PreviewLayer;
}

export function previewLayers(tl: Timeline, sources: Sources): LayerEntry[] {
  const rate = tl.fps || 30;
  const out: LayerEntry[] = [];
  tl.tracks.forEach((track, rank) => {
    if (track.kind !== "video" || track.off) return;
    for (const clip of tl.clips) {
      if (clip.track !== track.id || clip.off) continue;
      const src = isGenerated(clip) ? undefined : sources[clip.src];
      if (!isGenerated(clip) && !(src && src.media.length > 0)) continue;
      const end = clip.at + clip.len;
      const entry: LayerEntry = { clip, src, a: clip.at, b: end, up: clip.fade_in ?? 0, down: clip.fade_out ?? 0, rank };
      const before = clipBefore(tl, clip);
      if (before && (clip.dissolve ?? 0) > 0 && !before.off) {
        const split = dissolveSplit(before, clip, sources, rate);
        if (split.before + split.after > 0) {
          entry.a = clip.at - split.before;
          entry.up = split.before + split.after;
        }
      }
      const after = clipAfter(tl, clip);
      if (after && (after.dissolve ?? 0) > 0 && !after.off) {
        const split = dissolveSplit(clip, after, sources, rate);
        if (split.after > 0) {
          entry.b = clip.at + clip.len + split.after;
          entry.down = 0;
        }
      }
      out.push(entry);
    }
  });
  // Stable: clips of one track keep time order, so an incoming dissolve lies above.
  return out.sort((x, y) => x.rank - y.rank || x.a - y.a);
}

export const layersAt = (entries: readonly LayerEntry[], frame: number): LayerEntry[] =>
  entries.filter((e) => e.a <= frame && frame < e.b);

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function fadeEnvelope(entry: LayerEntry, frame: number): number {
  let v = 1;
  if (entry.up > 0) v *= clamp01((frame - entry.a) / entry.up);
  if (entry.down > 0) v *= clamp01((entry.b - frame) / entry.down);
  return v;
}

export function cropAt(clip: Clip, c: number): [number, number, number, number] {
  const at = (name: "crop_l" | "crop_t" | "crop_r" | "crop_b") => valueAt(clip.anim?.[name], c, clip.layer?.[name] ?? 0);
  return [at("crop_l"), at("crop_t"), 1 - at("crop_r"), 1 - at("crop_b")];
}

type Placed = [number, number, number, number, number];

function placed(t: Transform, fw: number, fh: number, W: number, H: number): Placed {
  const scale = t.scale ?? 1;
  return [W / 2 + (t.x ?? 0) * W, H / 2 + (t.y ?? 0) * H, fw * scale, fh * scale, t.rot ?? 0];
}

// One sample per 4 pixels of travel over the shutter, 2 at least to count.
function shutterSamples(
  clip: Clip, c: number, fps: number, T: Transform, aspect: number, W: number, H: number,
): Transform[] {
  const blur = effectOf(clip, "motion_blur");
  if (!blur || !isAnimated(clip)) return [T];
  const e = effectAmountAt(clip, blur, c);
  if (!(e > 0)) return [T];
  const [fw, fh] = fitAspect(aspect, W, H);
  const s = Math.max(0, Math.min(c - e / 2, clip.len - e));
  const t0 = transformAt(clip, s, fps);
  const t1 = transformAt(clip, s + e, fps);
  let travel: number;
  if (isFlat(T)) {
    const p = placed(t0, fw, fh, W, H);
    const q = placed(t1, fw, fh, W, H);
    travel = Math.hypot(q[0] - p[0], q[1] - p[1]) + Math.abs(q[2] - p[2]) / 2 + Math.abs(q[3] - p[3]) / 2 +
      (Math.abs(q[4] - p[4]) * Math.PI * Math.max(p[2], p[3])) / 360;
  } else {
    const p = cornerPoints(t0, fw, fh, W, H);
    const q = cornerPoints(t1, fw, fh, W, H);
    travel = Math.max(...p.map((pt, i) => Math.hypot(q[i][0] - pt[0], q[i][1] - pt[1])));
  }
  const count = Math.min(isFlat(T) ? 32 : 8, Math.ceil(travel / 4));
  if (!(count >= 2)) return [T];
  return Array.from({ length: count }, (_, j) => transformAt(clip, s + (e * j) / (count - 1), fps));
}

const inTransform = new Set(["shake", "motion_blur", "smooth_slow"]);

const nodeModes: Record<string, number> = { parallel: 1, layer: 2 };

// A node's masks are never keyed.
function gradeNodes(clip: Clip, c: number, aspect: number): GradeNode[] | undefined {
  const on = (clip.secondaries ?? []).filter((s) => !s.off);
  if (on.length === 0) return undefined;
  return on.map((s) => ({
    grade: s.grade,
    key: s.key,
    masks: s.masks?.length ? masksAt(s.masks, undefined, c, aspect) : undefined,
    invert: Boolean(s.invert),
    mode: nodeModes[s.mode ?? ""] ?? 0,
    mix: (s.mix ?? 0) > 0 && (s.mix ?? 0) < 1 ? s.mix! : 1,
  }));
}

// None when the layer would not show at this time. W × H is the timeline's
// frame, 1920 × 1080 when it has no size.
export function layerAt(
  entry: LayerEntry, t: number, fps: number, pic: Picture | undefined, aspect: number, W: number, H: number,
): PreviewLayer | undefined {
  if (!(W > 0 && H > 0)) [W, H] = [1920, 1080];
  const clip = entry.clip;
  const c = t - clip.at;
  const T = transformAt(clip, c, fps);
  const f = Math.floor(t);
  const alpha = fadeEnvelope(entry, f) * (T.opacity ?? 1);
  if (!(alpha > 0.001)) return undefined;
  const fx: EffectItem[] = [];
  let fill = 0;
  for (const effect of clip.fx ?? []) {
    const k = effectAmountAt(clip, effect, c);
    if (!(k > 0) || inTransform.has(effect.kind)) continue;
    if (effect.kind === "fill_blur") {
      fill = isGenerated(clip) ? 0 : k;
      continue;
    }
    const { size, angle, color, low, high, invert, choke, matte_blur, no_spill, show_matte } = effect;
    fx.push({ kind: effect.kind, k, size, angle, color, low, high, invert, choke, matte_blur, no_spill, show_matte });
  }
  const layer = clip.layer;
  const maskAspect = aspect || W / H;
  return {
    pic,
    under: Boolean(clip.adjustment),
    ar: aspect,
    xs: shutterSamples(clip, c, fps, T, aspect, W, H),
    crop: cropAt(clip, c),
    round: layer?.radius ?? 0,
    tile: Boolean(layer?.tile),
    grade: gradeAt(clip, c),
    masks: clip.masks?.length ? masksAt(clip.masks, clip, c, maskAspect) : undefined,
    secs: gradeNodes(clip, c, maskAspect),
    rank: entry.rank,
    matte: layer?.matte || undefined,
    alpha,
    blend: layer?.blend || "normal",
    fx,
    fill,
    f,
    id: clip.id,
    live: false,
  };
}

// A layer with a matte takes the first layer of the track right above its
// own as its shape; a layer so taken is not drawn by itself.
export function pairMattes(layers: readonly PreviewLayer[]): PreviewLayer[] {
  const taken = new Set<PreviewLayer>();
  const out: PreviewLayer[] = [];
  for (const layer of layers) {
    if (taken.has(layer)) continue;
    if (layer.matte) {
      const shape = layers.find((l) => l.rank === layer.rank + 1);
      if (shape) {
        taken.add(shape);
        out.push({ ...layer, matteOf: shape });
        continue;
      }
    }
    out.push(layer);
  }
  return out;
}

// A video element's frame counts as current once it has data and is within a
// quarter second of where the element says it is.
export function isLiveFrame(seeking: boolean, readyState: number, presented: number | undefined, current: number): boolean {
  if (seeking || readyState < 2) return false;
  return presented === undefined || Math.abs(presented - current) <= 0.25;
}

// Gathering one frame's pictures for the compositor: video elements kept in
// step with the clock, still images, titles and motion clips as the backend
// draws them, a stretch the render cache holds played from its file, and the
// next cut's video prerolled.
import { absoluteAddress } from "../kit/small";
import type { Clip, Source, Timeline } from "../lib/records";
import { layerAt, layersAt, isLiveFrame, type LayerEntry, type PreviewLayer } from "../preview/layers";
import { needsBackend } from "../preview/effects";
import { backendFrame, wholeFrame } from "./backend-frames";
import { motionPicture } from "./motion-pictures";
import { nextReadySegment, readySegmentAt, type CacheSegment } from "./render-cache";
import { stillImage } from "./still-images";
import { titlePicture } from "./title-pictures";
import type { View } from "./transport";
import type { VideoPool } from "./video-pool";
import { syncVideo } from "./video-sync";

export interface Gathered {
  layers: PreviewLayer[];
  // Something the frame shows is still on its way.
  pending: boolean;
  // Layers whose video has no frame data yet: not drawn.
  waiting: Set<PreviewLayer>;
  // A cached render is the frame: it is already in display colour.
  cached?: boolean;
}

const prerollSeconds = 1.5;

// The address of the clip's media entry, else of the source's first one.
export function mediaUrl(source: Source | undefined, media: string | undefined): string | undefined {
  const entry = source?.media.find((m) => m.key === media) ?? source?.media[0];
  return entry?.url ? absoluteAddress(entry.url) : undefined;
}

// The segment's video time 0 is its first frame.
export function segmentClip(from: number, to: number): Clip {
  return { id: `made${from}`, track: "", src: "", in: 0, len: to - from, at: from };
}

// Under the page's own project, as its sources' media are: the root's
// cache answers only for the project opened last.
const segmentUrl = (seg: CacheSegment) => absoluteAddress(seg.url ?? "");

export function frameSize(view: View): [number, number] {
  const { w, h } = view.tl;
  return w > 0 && h > 0 ? [w, h] : [1920, 1080];
}

// The colour table query that turns a source's picture into the working
// space. An HDR source whose colour only repeats its transfer is taken as
// Rec.709: the browser has already turned it into display colour.
export function inputSpace(source: Source | undefined): string {
  if (!source || source.compound) return "back=rec709";
  const transfer = source.transfer === "pq" ? "rec2100_pq" : source.transfer === "hlg" ? "rec2100_hlg" : "";
  const space = source.colour && source.colour !== transfer ? source.colour : "rec709";
  return space === "rec709_display" ? "back=rec709" : `input=${space}`;
}

export interface FrameAsk {
  view: View;
  // Whether pictures are turned into a working space: their sources' queries are given.
  colour: boolean;
  entries: readonly LayerEntry[];
  r: number;
  playing: boolean;
  rate: number;
  pool: VideoPool;
  kick: () => void;
  // The proposal on screen, whose timeline the backend draws.
  proposal?: string;
}

export function gatherFrame({ view, colour, entries, r, playing, rate, pool, kick, proposal }: FrameAsk): Gathered {
  const i = Math.floor(r);
  const [W, H] = frameSize(view);
  const fps = view.tl.fps || 30;
  const out: Gathered = { layers: [], pending: false, waiting: new Set() };
  const used = new Set<HTMLVideoElement>();
  pool.startFrame();
  const seg = readySegmentAt(view.tl, i);
  if (seg) return cachedFrame(view.tl, seg, r, playing, rate, fps, W, H, entries, pool);
  for (const entry of layersAt(entries, i)) {
    const clip = entry.clip;
    if (clip.motion) {
      const looked = motionPicture(view.tl, clip, i - clip.at, playing, kick);
      if (looked.waiting) out.pending = true;
      const pic = looked.pic;
      const layer = pic && layerAt(entry, r, fps, pic, pic.width / Math.max(1, pic.height), W, H);
      if (layer) out.layers.push({ ...layer, live: playing });
      continue;
    }
    if (clip.title) {
      const looked = titlePicture(clip.title, i - clip.at, clip.len, fps, W, H, playing, kick);
      if (looked.waiting) out.pending = true;
      const layer = looked.pic && layerAt(entry, r, fps, looked.pic, W / H, W, H);
      if (layer) out.layers.push({ ...layer, live: playing });
      continue;
    }
    if (clip.adjustment) {
      const layer = layerAt(entry, r, fps, undefined, W / H, W, H);
      if (layer) out.layers.push({ ...layer, live: playing });
      continue;
    }
    const src = entry.src;
    const url = mediaUrl(src, clip.media);
    if (!url) continue;
    const known = src?.w && src?.h ? src.w / src.h : undefined;
    if (src?.still) {
      const img = stillImage(url, kick);
      if (img === "broken") continue;
      if (img === "loading") {
        out.pending = true;
        continue;
      }
      const layer = layerAt(entry, r, fps, img, known ?? img.naturalWidth / img.naturalHeight, W, H);
      if (layer) out.layers.push({ ...layer, live: playing, stacked: src.stacked, input: colour ? inputSpace(src) : undefined });
      continue;
    }
    const el = pool.take(url);
    used.add(el);
    syncVideo(el, clip, r, playing, rate, fps);
    const aspect = known ?? (el.videoWidth > 0 && el.videoHeight > 0 ? el.videoWidth / el.videoHeight : 16 / 9);
    const layer = layerAt(entry, r, fps, el, aspect, W, H);
    const live = playing && isLiveFrame(el.seeking, el.readyState, pool.presented.get(el), el.currentTime);
    const made = layer && { ...layer, live, stacked: src?.stacked, input: colour ? inputSpace(src) : undefined };
    if (made) out.layers.push(made);
    if (el.readyState < 2) {
      out.pending = true;
      if (made) out.waiting.add(made);
    }
  }
  preroll(view.tl, entries, i, fps, rate, pool, used);
  pool.pauseExcept(used);
  // An effect only the backend draws: the whole frame is its drawing, the
  // video kept in step meanwhile for the frames after it. While it is on its
  // way the viewer keeps its last drawing; without one it draws none.
  if (out.layers.some((layer) => needsBackend(layer, playing))) {
    const looked = backendFrame(view.tl, proposal, i, playing, kick);
    if (looked.pic) return { layers: [wholeFrame(looked.pic, i)], pending: false, waiting: new Set() };
    return { layers: looked.waiting ? out.layers : [], pending: looked.waiting, waiting: new Set() };
  }
  return out;
}

function cachedFrame(
  tl: Timeline, seg: CacheSegment, r: number, playing: boolean, rate: number, fps: number, W: number, H: number,
  entries: readonly LayerEntry[], pool: VideoPool,
): Gathered {
  const clip = segmentClip(seg.from, seg.to);
  const el = pool.take(segmentUrl(seg));
  syncVideo(el, clip, r, playing, rate, fps);
  const used = new Set([el]);
  preroll(tl, entries, Math.floor(r), fps, rate, pool, used);
  pool.pauseExcept(used);
  const entry: LayerEntry = { clip, a: seg.from, b: seg.to, up: 0, down: 0, rank: 0 };
  const layer = layerAt(entry, r, fps, el, W / H, W, H);
  const live = playing && isLiveFrame(el.seeking, el.readyState, pool.presented.get(el), el.currentTime);
  const made = layer && { ...layer, live };
  const out: Gathered = { layers: made ? [made] : [], pending: el.readyState < 2, waiting: new Set(), cached: true };
  // Until its file has a frame the last drawing stays.
  if (made && out.pending) out.waiting.add(made);
  return out;
}

// The video of the next cut, and the next cached render, is decoded before
// the cut arrives.
function preroll(
  tl: Timeline, entries: readonly LayerEntry[], i: number, fps: number, rate: number, pool: VideoPool, used: Set<HTMLVideoElement>,
): void {
  const within = fps * prerollSeconds;
  let next: LayerEntry | undefined;
  for (const e of entries) {
    if (e.a > i && e.a < i + within && e.src && !e.src.still && (!next || e.a < next.a)) next = e;
  }
  const url = next && mediaUrl(next.src, next.clip.media);
  if (next && url) ready(pool.peek(url), next.clip, next.a, rate, fps, used);
  const seg = nextReadySegment(tl, i, within);
  if (seg) ready(pool.peek(segmentUrl(seg)), segmentClip(seg.from, seg.to), seg.from, rate, fps, used);
}

function ready(el: HTMLVideoElement, clip: Clip, at: number, rate: number, fps: number, used: Set<HTMLVideoElement>): void {
  if (used.has(el)) return;
  used.add(el);
  syncVideo(el, clip, at, false, rate, fps);
}

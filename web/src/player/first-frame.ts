// Asking for the media of a timeline's first frame as soon as the timeline
// is known, before the page is built around it: the video elements the
// first player will take, already loading and sought, and the stills.
import type { Timeline } from "../lib/records";
import { sourceFrameAt, type Sources } from "../lib/timeline";
import { layersAt, previewLayers } from "../preview/layers";
import type { EarlyShow } from "../loading/early-reads";
import type { WarmLayer } from "./early-viewer";
import { mediaUrl } from "./frame";
import { stillImage } from "./still-images";
import { askEarly, poolKey } from "./video-pool";
import { syncVideo } from "./video-sync";

// Long enough for a proxy's first frame on an idle page; past it the page is
// built anyway.
const readyWait = 150;

// The same pictures, in the same pool keys, as the player's frame 0 takes.
// Settles once every video asked for has its frame (or failed), or after
// readyWait; undefined when nothing was asked for. With `show`, a frame made
// of videos alone is drawn on the page as soon as they have it, and the
// answer settles once that frame is painted, or will not be.
export function askFirstFrame(tl: Timeline, sources: Sources, show?: Promise<EarlyShow | undefined>): Promise<void> | undefined {
  const fps = tl.fps || 30;
  const uses = new Map<string, number>();
  const videos: HTMLVideoElement[] = [];
  const warm: WarmLayer[] = [];
  // Whether the early viewer can draw the whole frame.
  let whole = true;
  for (const entry of layersAt(previewLayers(tl, sources), 0)) {
    const { clip, src } = entry;
    whole &&= !clip.motion && !clip.title && !clip.adjustment && !src?.still;
    if (clip.motion || clip.title || clip.adjustment) continue;
    const url = mediaUrl(src, clip.media);
    if (!url) {
      whole = false;
      continue;
    }
    if (src?.still) {
      stillImage(url, () => undefined);
      continue;
    }
    const n = uses.get(url) ?? 0;
    uses.set(url, n + 1);
    const el = askEarly(poolKey(url, n));
    // A new element is at its media's start and shows that frame once it
    // has it: a seek there would only hold the frame back.
    const want = sourceFrameAt(clip, -clip.at) / fps;
    el.addEventListener("loadedmetadata", () => Math.abs(el.currentTime - want) > 0.5 / fps && syncVideo(el, clip, 0, false, 1, fps), { once: true });
    videos.push(el);
    warm.push({ entry, src, pic: el });
  }
  if (videos.length === 0) return undefined;
  // In a task of its own, once the media is on its way.
  const viewer = new Promise<void>((made) =>
    setTimeout(() => {
      const code = import("./early-viewer");
      const drawn = Promise.all([code, whole ? show : undefined]).then(([early, how]) => early.makeEarlyViewer(warm, fps, tl.w || 1920, tl.h || 1080, how));
      drawn.catch(() => undefined).then(made);
    }),
  );
  // A page that draws nothing early waits only for the media, as without `show`.
  if (show) return show.then((how) => (how && whole ? viewer.then(painted) : ready(videos)));
  return ready(videos);
}

// Once every video has its frame (or failed), or after readyWait.
function ready(videos: HTMLVideoElement[]): Promise<void> {
  const events = ["loadeddata", "seeked", "error"];
  return new Promise((done) => {
    const finish = () => {
      clearTimeout(timer);
      for (const v of videos) for (const name of events) v.removeEventListener(name, check);
      done();
    };
    const check = () => {
      if (videos.every((v) => (v.readyState >= 2 && !v.seeking) || v.error)) finish();
    };
    const timer = setTimeout(finish, readyWait);
    for (const v of videos) for (const name of events) v.addEventListener(name, check);
    // They may have their frames already.
    check();
  });
}

// Once the frame drawn now is on screen: a task posted in an animation frame
// runs after its paint.
function painted(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
}

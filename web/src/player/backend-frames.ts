// Frames the preview can't draw, as the backend draws them: one picture of
// the whole frame in place of its layers.
import type { Timeline } from "../lib/records";
import { timelineLength } from "../lib/timeline";
import type { PreviewLayer } from "../preview/layers";
import { backendPictures, type Looked } from "./picture-cache";

// Each timeline object is one state of the timeline: an edit makes a new
// one, and with it a new address, so no older drawing is shown for it.
const states = new WeakMap<Timeline, number>();
let lastState = 0;

export function frameAddress(tl: Timeline, proposal: string | undefined): string {
  let state = states.get(tl);
  if (state === undefined) states.set(tl, (state = ++lastState));
  const asked = proposal ? `&proposal=${encodeURIComponent(proposal)}` : "";
  return `api/frame?tl=${encodeURIComponent(tl.id)}&w=960${asked}&v=${state}`;
}

export function backendFrame(tl: Timeline, proposal: string | undefined, frame: number, playing: boolean, onLoad: () => void): Looked {
  return backendPictures.picture({ base: frameAddress(tl, proposal), key: "at", f: frame, n: timelineLength(tl), playing, onLoad });
}

// The backend's picture as the frame's one layer, covering it.
export function wholeFrame(pic: ImageBitmap, f: number): PreviewLayer {
  return {
    pic, under: false, ar: pic.width / Math.max(1, pic.height), xs: [{ opacity: 1, scale: 1 }], crop: [0, 0, 1, 1], round: 0, tile: false, rank: 0,
    alpha: 1, blend: "normal", fx: [], fill: 0, f, id: "", live: false,
  };
}

// A motion clip's frames as the backend draws them, for the viewers.
import type { Clip, Timeline } from "../lib/records";
import { backendPictures, type Looked } from "./picture-cache";
import { base64Url } from "./title-pictures";

// One address per composition record and length: an edit of either is a new entry.
export function motionAddress(tl: Pick<Timeline, "id">, clip: Clip): string {
  const m = base64Url(JSON.stringify({ motion: clip.motion, len: clip.len }));
  return `api/motion/frame?tl=${encodeURIComponent(tl.id)}&clip=${encodeURIComponent(clip.id)}&m=${m}`;
}

// Frame `frame` of the clip, counted from its first frame.
export function motionPicture(tl: Pick<Timeline, "id">, clip: Clip, frame: number, playing: boolean, onLoad: () => void): Looked {
  return backendPictures.picture({ base: motionAddress(tl, clip), f: frame, n: clip.len, playing, onLoad });
}

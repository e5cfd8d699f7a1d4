// A title as the backend draws it, for the viewers: the preview compositor
// draws no text of its own.
import type { Title } from "../lib/records";
import { backendPictures, type Looked } from "./picture-cache";

// Titles are drawn at most this many pixels on their long side for the preview.
const longSide = 1280;

// The UTF-8 bytes of the text in base64, URL-safe and unpadded.
export function base64Url(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function titleAddress(title: Title, length: number, fps: number, W: number, H: number): string {
  const c = Math.min(1, longSide / Math.max(W, H));
  const w = Math.max(16, Math.round(W * c));
  const h = Math.max(16, Math.round(H * c));
  return `api/title?t=${base64Url(JSON.stringify(title))}&n=${length}&fps=${fps}&w=${w}&h=${h}`;
}

// Frame `frame` of a title `length` frames long, in a W × H timeline.
export function titlePicture(
  title: Title, frame: number, length: number, fps: number, W: number, H: number, playing: boolean, onLoad: () => void,
): Looked {
  return backendPictures.picture({ base: titleAddress(title, length, fps, W, H), f: frame, n: length, playing, onLoad });
}

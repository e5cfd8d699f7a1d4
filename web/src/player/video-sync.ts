// Keeping a video element on the frame the clock names: at speed 1 it plays
// by itself and is only nudged, at any other speed it is sought frame by frame.
import type { Clip } from "../lib/records";
import { sourceFrameAt, speedAt } from "../lib/timeline";

export interface VideoState {
  readyState: number;
  paused: boolean;
  seeking: boolean;
  currentTime: number;
}

// What to do to the element: set its time, its rate, start or pause it.
export interface SyncStep {
  time?: number;
  rate?: number;
  play?: boolean;
  pause?: boolean;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// want is the media time in seconds, speed the clip's speed there.
export function syncStep(el: VideoState, want: number, speed: number, inStep: boolean, fps: number): SyncStep {
  if (el.readyState < 1) return {};
  if (inStep) {
    if (el.paused) return { time: want, rate: speed, play: true };
    const drift = el.currentTime - want;
    if (Math.abs(drift) > 0.25 * Math.max(1, speed)) return { time: want, rate: speed };
    return { rate: clamp(speed * (1 - 2 * drift), 0.92 * speed, 1.08 * speed) };
  }
  const step: SyncStep = el.paused ? {} : { pause: true };
  if (!el.seeking && (el.readyState < 2 || Math.abs(el.currentTime - want) > 0.5 / fps)) step.time = want + 0.25 / fps;
  return step;
}

// The element's wanted time and speed for timeline frame r of the clip.
export function syncVideo(el: HTMLVideoElement, clip: Clip, r: number, playing: boolean, rate: number, fps: number): void {
  const offset = r - clip.at;
  const want = sourceFrameAt(clip, offset) / fps;
  let speed = speedAt(clip, offset);
  if (speed > 0) speed = clamp(speed, 0.0625, 16);
  const inStep = playing && rate === 1 && speed > 0 && !clip.freeze;
  const step = syncStep(el, want, speed, inStep, fps);
  if (step.pause) el.pause();
  if (step.time !== undefined) el.currentTime = step.time;
  if (step.rate !== undefined && el.playbackRate !== step.rate) el.playbackRate = step.rate;
  if (step.play) el.play()?.catch(() => undefined); // a refusal is tried again on the next tick
}

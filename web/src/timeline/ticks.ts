// The time ruler's tick spacing: the first step wide enough for its label.
const stepSeconds = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600];
const widestStep = 1200;
const leastTickWidth = 80;

// The step between ticks in whole frames: whole seconds of time code, so
// the rate is rounded first (15 seconds at 59.94 fps are 900 frames).
export function tickStep(fps: number, ppf: number): number {
  const seconds = stepSeconds.find((s) => s * fps * ppf >= leastTickWidth) ?? widestStep;
  return seconds * Math.round(fps);
}

export interface TickRun {
  // The window's start and end, in content pixels.
  from: number;
  to: number;
  ppf: number;
  fps: number;
  // The timeline's length in frames.
  length: number;
  canvasWidth: number;
}

// Room kept free for a label at the canvas's right end.
export const tickLabelRoom = 76;

// The frames of the ticks within the window.
export function tickFrames({ from, to, ppf, fps, length, canvasWidth }: TickRun): number[] {
  const step = tickStep(fps, ppf);
  const frames: number[] = [];
  const first = Math.floor(Math.max(0, from) / ppf / step) * step;
  for (let f = first; f <= length + 4 * step; f += step) {
    const x = f * ppf;
    if (x + tickLabelRoom > canvasWidth || x > to) break;
    frames.push(f);
  }
  return frames;
}

// Which part of the timeline's content is drawn at all: what shows plus a
// quarter viewport's margin, widened to quarter-viewport chunks, so every
// clip drawn is near the screen and the window changes only when the scroll
// crosses a chunk boundary. A zoom lays out every drawn clip again, so the
// window is kept tight: its width is what a zoom step costs.
export type RenderWindow = [start: number, end: number];

export function renderWindow(scrollLeft: number, width: number): RenderWindow {
  const v = Math.max(512, Math.ceil(width));
  const chunk = v / 4;
  const margin = v / 4;
  const start = Math.floor(Math.max(0, scrollLeft) / chunk) * chunk;
  return [start - margin, start + chunk + v + margin];
}

export function inWindow([start, end]: RenderWindow, x: number, w: number): boolean {
  return x + w >= start && x <= end;
}

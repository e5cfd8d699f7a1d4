// Which part of the timeline's content is drawn at all: three viewports'
// worth starting half a viewport before the visible chunk, so at least half
// a viewport is drawn on either side of what shows and the window changes
// only when the scroll crosses a chunk boundary.
export type RenderWindow = [start: number, end: number];

export function renderWindow(scrollLeft: number, width: number): RenderWindow {
  const n = Math.max(512, Math.ceil(width));
  const start = Math.floor(Math.max(0, scrollLeft) / n) * n - n / 2;
  return [start, start + 3 * n];
}

export function inWindow([start, end]: RenderWindow, x: number, w: number): boolean {
  return x + w >= start && x <= end;
}

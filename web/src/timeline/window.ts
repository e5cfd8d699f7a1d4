// Which part of the timeline's content is drawn at all: whole chunks from
// one before the visible one to two after it, so the window changes only
// when the scroll crosses a chunk boundary.
export type RenderWindow = [start: number, end: number];

export function renderWindow(scrollLeft: number, width: number): RenderWindow {
  const n = Math.max(512, Math.ceil(width));
  const start = Math.floor(Math.max(0, scrollLeft) / n) * n - n;
  return [start, start + 4 * n];
}

export function inWindow([start, end]: RenderWindow, x: number, w: number): boolean {
  return x + w >= start && x <= end;
}

// The page benchmarks' readings: the page's own performance entries, and
// waiting for frames to be drawn.
import type { Page } from "playwright-core";

// Two animation frames: the one a change is drawn in, and the next.
export function nextFrames(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

export function clearEntries(page: Page): Promise<void> {
  return page.evaluate(() => performance.clearMeasures());
}

export function entries(page: Page, name: string): Promise<number[]> {
  return page.evaluate((n) => performance.getEntriesByName(n, "measure").map((e) => e.duration), name);
}

export function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// What the compositor's fixture page puts on its window.
export interface PreviewWindow {
  PreviewCompositor: new (c: HTMLCanvasElement) => { draw: (l: unknown[], w: number, h: number) => unknown };
  layerOf: (spec: object) => unknown;
  canvas: (w: number, h: number) => HTMLCanvasElement;
  __tulvoMeasure: boolean;
}

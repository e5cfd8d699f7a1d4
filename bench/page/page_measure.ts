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

// The fewest rounds of ours and its floor in turns that a median is taken of.
export const rounds = 5;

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

interface TraceEvent {
  name: string;
  cat: string;
  ph: string;
  ts: number;
  dur?: number;
  // The thread's own processor time in the event, where the trace has it.
  tdur?: number;
  pid: number;
  tid: number;
}

const stepMark = "tulvo-step";
const stepEndMark = "tulvo-step-end";

// Main-thread time of each step, in milliseconds, from its start to the end
// of the last frame it waits for, paint included: the busy time of the
// renderer's main thread between two marks, from chromium's own trace, and
// the processor time of that thread in it, which a busy machine's other
// work does not stretch. The page's own entries stop at layout and miss the
// style, paint and the follow-up frames a step causes. Each step must wait
// for its frames.
export async function mainThreadSteps(page: Page, steps: Array<() => Promise<void>>): Promise<{ busy: number[]; cpu: number[] }> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...(value as TraceEvent[])));
  const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
  await cdp.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: { includedCategories: ["blink.user_timing", "devtools.timeline", "disabled-by-default-devtools.timeline", "toplevel"] },
  });
  for (const step of steps) {
    await page.evaluate((n) => performance.mark(n), stepMark);
    await step();
    await page.evaluate((n) => performance.mark(n), stepEndMark);
  }
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  const marks = events.filter((e) => e.cat.includes("blink.user_timing") && (e.name === stepMark || e.name === stepEndMark));
  if (marks.length === 0) throw new Error("the trace holds no step marks");
  const { pid, tid } = marks[0];
  const tasks = events
    .filter((e) => e.pid === pid && e.tid === tid && e.ph === "X" && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask"))
    .map((e) => [e.ts, e.ts + (e.dur ?? 0), e.tdur ?? e.dur ?? 0] as const)
    .sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const starts = marks.filter((e) => e.name === stepMark).map((e) => e.ts).sort((a, b) => a - b);
  const ends = marks.filter((e) => e.name === stepEndMark).map((e) => e.ts).sort((a, b) => a - b);
  if (starts.length !== steps.length || ends.length !== steps.length) throw new Error("the trace lost step marks");
  const busy: number[] = [];
  const cpu: number[] = [];
  starts.forEach((from, i) => {
    const to = ends[i];
    // Nested tasks overlap their parent: count the union once, and the
    // processor time of the outermost tasks, in the share that falls
    // between the marks.
    let wall = 0;
    let own = 0;
    let reached = from;
    let outer = -Infinity;
    for (const [a, b, t] of tasks) {
      const lo = Math.max(a, reached);
      const hi = Math.min(b, to);
      if (hi > lo) wall += hi - lo;
      reached = Math.max(reached, Math.min(b, to));
      if (a < outer) continue;
      outer = b;
      const inside = Math.min(b, to) - Math.max(a, from);
      if (inside > 0 && b > a) own += (t * inside) / (b - a);
    }
    busy.push(wall / 1000);
    cpu.push(own / 1000);
  });
  return { busy, cpu };
}

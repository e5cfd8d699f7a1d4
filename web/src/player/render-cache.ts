// The one tracker of the backend's render cache for the timeline on screen:
// it asks for the segments while the backend still makes some (a failed one
// is not made again without being asked), and answers
// them only for the very timeline object it tracks.
import type { Timeline } from "../lib/records";

export interface CacheSegment {
  from: number;
  to: number;
  hash: string;
  why?: string;
  state: "ready" | "making" | "needed" | "live" | "failed";
  url?: string;
  error?: string;
}

interface Tracked {
  tl?: Timeline;
  proposal?: string;
  segs: CacheSegment[];
  timer?: ReturnType<typeof setTimeout>;
  gen: number;
}

const none: CacheSegment[] = [];
let tracked: Tracked = { segs: [], gen: 0 };
const listeners = new Set<() => void>();

const told = () => listeners.forEach((listener) => listener());

export function trackRenderCache(tl: Timeline, proposal?: string): void {
  if (tl === tracked.tl && proposal === tracked.proposal) return;
  clearTimeout(tracked.timer);
  const gen = tracked.gen + 1;
  tracked = { tl, proposal, segs: [], gen, timer: setTimeout(() => void poll(gen, tl, proposal), 300) };
  told();
}

async function poll(gen: number, tl: Timeline, proposal?: string): Promise<void> {
  let next = 1500;
  const address = `api/timelines/${encodeURIComponent(tl.id)}/cache` + (proposal ? `?proposal=${encodeURIComponent(proposal)}` : "");
  try {
    const answer = await fetch(address);
    if (tracked.gen !== gen) return;
    if (!answer.ok) throw new Error(answer.statusText);
    const body = (await answer.json()) as { segments?: CacheSegment[] };
    if (tracked.gen !== gen) return;
    tracked.segs = body.segments ?? [];
    told();
    if (!tracked.segs.some((s) => s.state === "needed" || s.state === "making")) return;
  } catch {
    next = 5000;
  }
  if (tracked.gen === gen) tracked.timer = setTimeout(() => void poll(gen, tl, proposal), next);
}

export function cacheSegments(tl: Timeline | undefined): CacheSegment[] {
  return tl !== undefined && tl === tracked.tl ? tracked.segs : none;
}

const playable = (s: CacheSegment) => s.state === "ready" && Boolean(s.url);

export function readySegmentAt(tl: Timeline, frame: number): CacheSegment | undefined {
  return cacheSegments(tl).find((s) => playable(s) && s.from <= frame && frame < s.to);
}

export function nextReadySegment(tl: Timeline, frame: number, within: number): CacheSegment | undefined {
  let best: CacheSegment | undefined;
  for (const s of cacheSegments(tl)) {
    if (playable(s) && s.from > frame && s.from - frame < within && (!best || s.from < best.from)) best = s;
  }
  return best;
}

export function onCacheChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

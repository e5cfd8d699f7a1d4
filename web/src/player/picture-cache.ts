// Pictures the backend draws for the viewers, kept per address. Each answer
// tells over which frames it holds (X-Steady), so a still stretch costs one
// request.

export interface Steady {
  a: number;
  b: number; // the frame after the last one the picture holds for
  pic: ImageBitmap;
}

interface Entry {
  runs: Steady[];
  // Frames requested and not lost since.
  asked: Set<number>;
  // Frames whose request failed: the next lookup learns of it, the one after asks again.
  failed: Set<number>;
  // Failures in a row of each such frame, for how long the next ask waits.
  failures: Map<number, number>;
  dropped: boolean;
}

export interface PictureAsk {
  base: string; // the picture's address without its frame
  key?: string; // the frame's name in the address, "f" unless given
  f: number;
  n: number; // the frames 0 .. n − 1 have pictures
  playing: boolean;
  onLoad: () => void;
}

export interface Looked {
  pic?: ImageBitmap;
  // Paused, the frame's own picture is on its way: the viewer keeps its last drawing.
  waiting: boolean;
}

const maxEntries = 24;
const keptEntries = 16;
const maxRuns = 120;
const ahead = 3;
// A failed picture is looked for again after a second, then two, up to
// half a minute: a paused viewer stops ticking once it has heard of it.
const retryFirst = 1000;
const retryMost = 30_000;

// The frames an answer holds for: "a b" around k, else k alone.
export function steadyRun(header: string | null, k: number): [number, number] {
  const match = /^\s*(-?\d+) (-?\d+)\s*$/.exec(header ?? "");
  const [a, b] = match ? [Number(match[1]), Number(match[2])] : [k, k + 1];
  return a <= k && k < b ? [a, b] : [k, k + 1];
}

export class PictureCache {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly later: (wake: () => void, ms: number) => void = (wake, ms) => setTimeout(wake, ms)) {}

  picture({ base, key = "f", f, n, playing, onLoad }: PictureAsk): Looked {
    const entry = this.entry(base);
    if (entry.failed.delete(f)) return { pic: playing ? earlier(entry, f) : undefined, waiting: false };
    const address = (k: number) => `${base}&${key}=${k}`;
    this.request(entry, address, f, n, onLoad);
    if (playing) {
      let e = f + 1;
      for (let i = 0; i < ahead && e < n; i++) {
        e = covering(entry, e)?.b ?? e;
        this.request(entry, address, e, n, onLoad);
        e++;
      }
    }
    const own = covering(entry, f)?.pic;
    if (own) return { pic: own, waiting: false };
    // Playing goes on with the latest earlier picture; paused waits for its own.
    if (playing) return { pic: earlier(entry, f), waiting: false };
    return { pic: undefined, waiting: entry.asked.has(f) };
  }

  get size(): number {
    return this.entries.size;
  }

  private entry(base: string): Entry {
    let entry = this.entries.get(base);
    if (entry) return entry;
    entry = { runs: [], asked: new Set(), failed: new Set(), failures: new Map(), dropped: false };
    this.entries.set(base, entry);
    if (this.entries.size > maxEntries) {
      for (const [old, other] of this.entries) {
        if (this.entries.size <= keptEntries) break;
        if (other === entry) continue;
        this.entries.delete(old);
        other.dropped = true;
        for (const run of other.runs) run.pic.close();
        other.runs = [];
      }
    }
    return entry;
  }

  private request(entry: Entry, address: (k: number) => string, k: number, n: number, onLoad: () => void): void {
    if (k < 0 || k >= n || entry.asked.has(k) || entry.failed.has(k) || covering(entry, k)) return;
    entry.asked.add(k);
    fetchPicture(address(k), k).then(
      (run) => {
        // An answer for a dropped entry is never shown.
        if (entry.dropped) return run.pic.close();
        entry.failures.delete(k);
        entry.runs.push(run);
        if (entry.runs.length > maxRuns) {
          const old = entry.runs.shift()!;
          old.pic.close();
          for (const frame of entry.asked) if (old.a <= frame && frame < old.b) entry.asked.delete(frame);
        }
        onLoad();
      },
      () => {
        entry.asked.delete(k);
        if (entry.dropped) return;
        entry.failed.add(k);
        const n = (entry.failures.get(k) ?? 0) + 1;
        entry.failures.set(k, n);
        this.later(() => {
          if (!entry.dropped) onLoad();
        }, Math.min(retryMost, retryFirst * 2 ** (n - 1)));
      },
    );
  }
}

async function fetchPicture(url: string, k: number): Promise<Steady> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  const [a, b] = steadyRun(response.headers.get("X-Steady"), k);
  const pic = await createImageBitmap(await response.blob(), { premultiplyAlpha: "premultiply" });
  return { a, b, pic };
}

function covering(entry: Entry, k: number): Steady | undefined {
  return entry.runs.find((run) => run.a <= k && k < run.b);
}

// The latest picture that starts no later than f.
function earlier(entry: Entry, f: number): ImageBitmap | undefined {
  let best: Steady | undefined;
  for (const run of entry.runs) if (run.a <= f && (!best || run.a > best.a)) best = run;
  return best?.pic;
}

// One cache for all the viewers: the same title in two viewers is asked once.
export const backendPictures = new PictureCache();

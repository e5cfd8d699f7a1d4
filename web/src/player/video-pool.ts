// The player's video elements, one per media address and use within a frame,
// parked off screen where the browser keeps decoding them.
const most = 16;
const kept = 12;

let host: HTMLElement | undefined;

// A fixed 2 × 2 px container behind everything, hidden from assistive technology.
export function parkVideo(el: HTMLVideoElement): void {
  if (!host || !host.isConnected) {
    host = document.createElement("div");
    host.setAttribute("aria-hidden", "true");
    host.style.cssText =
      "position:fixed;left:0;top:0;width:2px;height:2px;overflow:hidden;opacity:0.01;pointer-events:none;z-index:-1";
    document.body.appendChild(host);
  }
  el.style.cssText = "width:2px;height:2px";
  host.appendChild(el);
}

function release(el: HTMLVideoElement): void {
  el.pause();
  el.removeAttribute("src");
  el.load();
  el.remove();
}

function makeVideo(url: string): HTMLVideoElement {
  const el = document.createElement("video");
  el.muted = true;
  el.playsInline = true;
  el.preload = "auto";
  el.src = url;
  parkVideo(el);
  return el;
}

// Elements asked for before any player exists (the first frame of a project
// just opened), by pool key, until a pool takes them. One not taken soon is
// not worth its decoder.
const early = new Map<string, HTMLVideoElement>();
const earlyLife = 10_000;
let earlyTimer: ReturnType<typeof setTimeout> | undefined;

export function releaseEarly(): void {
  for (const el of early.values()) release(el);
  early.clear();
  clearTimeout(earlyTimer);
}

// The element a pool's first use of the key will take; none are kept past
// earlyLife after the last ask.
export function askEarly(key: string): HTMLVideoElement {
  const found = early.get(key);
  if (found) return found;
  const el = makeVideo(key.replace(/#\d+$/, ""));
  early.set(key, el);
  clearTimeout(earlyTimer);
  earlyTimer = setTimeout(releaseEarly, earlyLife);
  return el;
}

function takeEarly(key: string): HTMLVideoElement | undefined {
  const el = early.get(key);
  early.delete(key);
  return el;
}

// The key of the nth use of an address within one frame.
export function poolKey(url: string, n: number): string {
  return n === 0 ? url : `${url}#${n}`;
}

type FrameCallback = (now: number, meta: { mediaTime: number }) => void;
type WithFrames = HTMLVideoElement & { requestVideoFrameCallback?: (cb: FrameCallback) => number };

export class VideoPool {
  // In the order they were made.
  readonly vids = new Map<string, HTMLVideoElement>();
  // The media time of the last frame each element presented.
  readonly presented = new WeakMap<HTMLVideoElement, number>();
  private uses = new Map<string, number>();

  constructor(private readonly kick: () => void) {}

  // A new frame: each address's first use takes its plain key again.
  startFrame(): void {
    this.uses.clear();
  }

  // The next element of this address in this frame, without counting a use.
  peek(url: string): HTMLVideoElement {
    return this.element(poolKey(url, this.uses.get(url) ?? 0));
  }

  take(url: string): HTMLVideoElement {
    const n = this.uses.get(url) ?? 0;
    this.uses.set(url, n + 1);
    return this.element(poolKey(url, n));
  }

  private element(key: string): HTMLVideoElement {
    const found = this.vids.get(key);
    if (found) return found;
    const el: WithFrames = takeEarly(key) ?? makeVideo(key.replace(/#\d+$/, ""));
    for (const name of ["seeked", "loadedmetadata", "loadeddata"]) el.addEventListener(name, this.kick);
    if (el.requestVideoFrameCallback) {
      const seen: FrameCallback = (_now, meta) => {
        this.presented.set(el, meta.mediaTime);
        if (el.isConnected) el.requestVideoFrameCallback?.(seen);
      };
      el.requestVideoFrameCallback(seen);
    }
    this.vids.set(key, el);
    this.trim(el);
    return el;
  }

  private trim(fresh: HTMLVideoElement): void {
    if (this.vids.size <= most) return;
    for (const [key, el] of this.vids) {
      if (this.vids.size <= kept) break;
      if (el === fresh || !el.paused) continue;
      release(el);
      this.vids.delete(key);
    }
  }

  pauseExcept(used: ReadonlySet<HTMLVideoElement>): void {
    for (const el of this.vids.values()) if (!used.has(el) && !el.paused) el.pause();
  }

  pauseAll(): void {
    for (const el of this.vids.values()) {
      el.pause();
      el.playbackRate = 1;
    }
  }

  releaseAll(): void {
    for (const el of this.vids.values()) release(el);
    this.vids.clear();
  }
}

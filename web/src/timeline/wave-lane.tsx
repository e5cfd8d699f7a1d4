// One audio row's clip boxes and waveforms on a single canvas that covers
// only a band of two viewports around what is on screen.
import { memo, useEffect, useReducer, useRef, type ReactElement, type RefObject } from "react";
import { useShownTheme } from "../lib/theme";
import { loadWave, type WavePeaks } from "../player/waves";
import css from "./timeline.module.css";

export interface WaveItem {
  id: string;
  // Left and width in content pixels.
  x: number;
  w: number;
  // The clip's first source frame and its length in frames.
  inn: number;
  len: number;
  wave?: string;
  alpha?: number;
}

export interface WaveLaneProps {
  scroll: RefObject<HTMLElement | null>;
  items: WaveItem[];
  top: number;
  h: number;
  pad: number;
  fps: number;
  fill: string;
  radius: string;
  // The parent clips what overflows it: see `waveBand`.
  clipped?: boolean;
  // The parent's width, where the caller knows it: clips changed by a scroll
  // are then drawn with no layout read at all.
  parentWidth?: number;
}

// The band's left and width in content pixels. Its left moves in steps of
// half a viewport, keeping a quarter of one or more on each side of what
// shows, so a scroll within a step leaves the drawn lane as it is. Where
// the parent clips the lane, the band keeps its width past the content's
// end: a zoom there draws into the same canvas rather than a new one.
export function waveBand(
  scrollLeft: number, clientWidth: number, parentWidth: number | undefined, clipped = false,
): { o: number; s: number } {
  const v = Math.max(1, clientWidth);
  const p = parentWidth ?? 2 * v;
  const step = v / 2;
  const o = Math.max(0, Math.min(Math.floor(Math.max(0, scrollLeft) / step) * step - step / 2, p - 2 * v));
  return { o, s: clipped ? 2 * v : Math.max(1, Math.min(2 * v, p - o)) };
}

// The number in a radius, or in the CSS variable it names.
function radiusOf(radius: string, style: CSSStyleDeclaration): number {
  const text = radius.startsWith("--") ? style.getPropertyValue(radius) : radius;
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

export interface LanePaint {
  width: number;
  height: number;
  dpr: number;
  // The band's left in content pixels.
  o: number;
  pad: number;
  h: number;
  fps: number;
  radius: number;
  box: string;
  wave: string;
}

// Device columns from x, w wide, for a peak: l = peak/255 × y/2 × 0.92 each
// side of the centre line c, at least 1 pixel high.
function column(ctx: CanvasRenderingContext2D, x: number, w: number, peak: number, y: number, c: number): void {
  const l = (peak / 255) * (y / 2) * 0.92;
  ctx.fillRect(x, c - l, w, Math.max(1, 2 * l));
}

// Draws every item's box and, where its peaks are loaded, its wave.
export function paintLane(ctx: CanvasRenderingContext2D, items: readonly WaveItem[], peaks: ReadonlyMap<string, WavePeaks | null>, p: LanePaint): void {
  ctx.clearRect(0, 0, p.width, p.height);
  const m = p.pad * p.dpr;
  const y = Math.max(1, (p.h - 2 * p.pad) * p.dpr);
  const c = m + y / 2;
  for (const item of items) {
    const x0 = (item.x - p.o) * p.dpr;
    const x1 = x0 + Math.max(1, item.w) * p.dpr;
    if (x1 < 0 || x0 > p.width) continue;
    ctx.globalAlpha = item.alpha ?? 1;
    ctx.fillStyle = p.box;
    ctx.beginPath();
    ctx.roundRect(x0, 0, x1 - x0, p.height, Math.min(p.radius * p.dpr, (x1 - x0) / 2));
    ctx.fill();
    const loaded = item.wave ? peaks.get(item.wave) : undefined;
    if (!loaded || loaded.peaks.length === 0) continue;
    ctx.fillStyle = p.wave;
    const q0 = (item.inn / p.fps) * loaded.rate;
    const k = ((item.len / p.fps) * loaded.rate) / (x1 - x0);
    const last = Math.min(p.width, Math.ceil(x1));
    // Neighbouring columns of one height are filled as one rectangle: the
    // same pixels for far fewer canvas calls.
    let from = 0;
    let width = 0;
    let held = -1;
    for (let j = Math.max(0, Math.floor(x0)); j < last; j++) {
      const t = j - x0;
      const first = Math.max(0, Math.floor(q0 + t * k));
      const end = Math.min(loaded.peaks.length, Math.max(first + 1, Math.floor(q0 + (t + 1) * k)));
      let most = 0;
      for (let i = first; i < end; i++) most = Math.max(most, loaded.peaks[i]);
      if (most === held) {
        width++;
        continue;
      }
      if (width > 0) column(ctx, from, width, held, y, c);
      from = j;
      width = 1;
      held = most;
    }
    if (width > 0) column(ctx, from, width, held, y, c);
  }
  ctx.globalAlpha = 1;
}

function WaveLaneView({ scroll, items, top, h, pad, fps, fill, radius, clipped = false, parentWidth }: WaveLaneProps): ReactElement {
  const canvas = useRef<HTMLCanvasElement>(null);
  const peaks = useRef(new Map<string, WavePeaks | null>());
  const [loads, loaded] = useReducer((n: number) => n + 1, 0);
  const theme = useShownTheme();
  const drawRef = useRef<() => void>(() => undefined);
  const placed = useRef("");
  // What the canvas holds now: drawn again only when some of it changed.
  const painted = useRef<{ items: readonly WaveItem[]; key: string }>(undefined);
  // The colours and radius as last read from the canvas's style, and what they were read for.
  const looks = useRef<{ key: string; box: string; wave: string; radius: number }>(undefined);
  // The scroller's place and sizes as read when its scroll event came, while
  // the layout was still clean: the panel's own scroll handler changes the
  // clips after, so a read at the drawing would lay them out twice.
  const seen = useRef<{ left: number; width: number; parent: number | undefined }>(undefined);

  drawRef.current = () => {
    const el = canvas.current;
    const scroller = scroll.current;
    if (!el || !scroller) return;
    // A cleared lane with nothing to draw stays where it is: moving it would
    // lay the panel out again, and a lane drawing after it would force that.
    if (items.length === 0 && painted.current?.items.length === 0) return;
    const dpr = window.devicePixelRatio || 1;
    const at = seen.current
      ? { ...seen.current, parent: parentWidth ?? seen.current.parent }
      : { left: scroller.scrollLeft, width: scroller.clientWidth, parent: parentWidth ?? el.parentElement?.clientWidth };
    seen.current = undefined;
    const { o, s } = waveBand(at.left, at.width, at.parent, clipped);
    // Moved only when the band moved: a write would lay the panel out again after this frame's layout.
    if (placed.current !== `${o} ${s}`) {
      placed.current = `${o} ${s}`;
      el.style.left = `${o}px`;
      el.style.width = `${s}px`;
    }
    const width = Math.round(s * dpr);
    const height = Math.round(h * dpr);
    if (el.width !== width) el.width = width;
    if (el.height !== height) el.height = height;
    const ctx = el.getContext("2d");
    if (!ctx) return;
    // Read once per theme: a style read on every scroll would work out the page's styles again.
    const key = `${theme} ${fill} ${radius}`;
    if (looks.current?.key !== key) {
      const style = getComputedStyle(el);
      looks.current = { key, box: style.getPropertyValue(fill), wave: style.getPropertyValue("--wave"), radius: radiusOf(radius, style) };
    }
    const { box, wave, radius: r } = looks.current;
    // An empty lane stays clear wherever the band goes.
    const drawn = `${items.length === 0 ? "-" : o} ${width} ${height} ${pad} ${fps} ${key} ${loads}`;
    const last = painted.current;
    if (last && last.key === drawn && (last.items === items || items.length === 0)) return;
    painted.current = { items, key: drawn };
    paintLane(ctx, items, peaks.current, { width, height, dpr, o, pad, h, fps, radius: r, box, wave });
  };

  useEffect(() => {
    for (const item of items) {
      const address = item.wave;
      if (!address || peaks.current.has(address)) continue;
      peaks.current.set(address, null);
      void loadWave(address).then((wave) => {
        peaks.current.set(address, wave ?? null);
        if (wave) loaded();
      });
    }
  }, [items]);

  // One drawing per frame, on its animation frame: by then a zoom's scroll
  // is set too, and the reads find the layout done rather than force it.
  const frame = useRef<number>(undefined);
  const drawSoon = useRef(() => {
    if (frame.current === undefined) frame.current = requestAnimationFrame(() => ((frame.current = undefined), drawRef.current()));
  });

  // Without the parent's width from the caller, new clips may come with a
  // new content width (a zoom) that the scroll's read predates.
  useEffect(() => {
    if (parentWidth === undefined) seen.current = undefined;
    drawSoon.current();
  }, [items, h, pad, fps, fill, radius, clipped, theme, loads, parentWidth]);

  useEffect(() => {
    const scroller = scroll.current;
    if (!scroller) return undefined;
    const onScroll = () => {
      seen.current = { left: scroller.scrollLeft, width: scroller.clientWidth, parent: canvas.current?.parentElement?.clientWidth };
      drawSoon.current();
    };
    // Before the panel's own listener on the same scroller: capturing ones run first.
    scroller.addEventListener("scroll", onScroll, { passive: true, capture: true });
    const sizes = new ResizeObserver(() => {
      seen.current = undefined;
      drawRef.current();
    });
    sizes.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", onScroll, { capture: true });
      sizes.disconnect();
      if (frame.current !== undefined) cancelAnimationFrame(frame.current);
      frame.current = undefined;
    };
  }, [scroll]);

  return <canvas ref={canvas} className={css.waveLane} style={{ top, height: h }} aria-hidden />;
}

export const WaveLane = memo(WaveLaneView);

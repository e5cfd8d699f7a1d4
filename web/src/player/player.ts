// The engine behind one viewer canvas: its transport, and each frame drawn in
// the page by the preview compositor or, inside the shell, by the backend
// into the shell's native viewer under the canvas. A lost WebGL context is
// replaced by a new compositor once the browser restores it.
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import type { Timeline } from "../lib/records";
import type { Sources } from "../lib/timeline";
import { PreviewCompositor, type Rect } from "../preview/compositor";
import { watchContext } from "../preview/context-watch";
import { pairMattes, previewLayers, type LayerEntry } from "../preview/layers";
import { frameSize, gatherFrame } from "./frame";
import { watchNativePlayers } from "./native-players";
import { watchMove } from "./native-utils";
import { ViewerClient } from "./native-viewer";
import { onCacheChange } from "./render-cache";
import { audioRunning, audioTime, preloadAudio, scheduleAudio, stopAudio } from "./sound";
import { pageTiming, Transport, type Timing, type View } from "./transport";
import { VideoPool } from "./video-pool";

// Whether the player can draw: "none" when the window gives no WebGL2.
export type Drawing = "ready" | "lost" | "none";

export interface PlayerOptions {
  onDrawing?: (drawing: Drawing) => void;
  // After each frame drawn of a view.
  onDrawn?: () => void;
  timing?: Timing;
  // No sound of its own.
  silent?: boolean;
  // A compositor already made on the canvas.
  comp?: PreviewCompositor;
}

// What a frame was drawn of, to know a look at the player that changes none of it.
interface FrameAt {
  view: View;
  r: number;
  colour: boolean;
  w: number;
  h: number;
}

export class Player extends Transport {
  readonly cv: HTMLCanvasElement;
  comp: PreviewCompositor | undefined;
  rect: Rect = { x: 0, y: 0, w: 1, h: 1 };
  layers: { tl?: Timeline; sources?: Sources; list: LayerEntry[] } = { list: [] };
  readonly pool: VideoPool;
  drawing: Drawing = "ready";
  private readonly resize: ResizeObserver | undefined;
  private readonly unwatch: () => void;
  private readonly onDrawing: (drawing: Drawing) => void;
  // The shell's native viewer when it shows the pictures, and the last play
  // it was asked for.
  nv: ViewerClient | undefined;
  nvPlay: { tl: Timeline; f0: number; rate: number } | undefined;
  private unmove: (() => void) | undefined;
  private readonly onDrawn: () => void;
  // A view's first frame, drawn at once, until the next draw: the page's
  // first looks at the player change none of it, and do not draw it again
  // while the GPU still draws it.
  private firstDrawn: FrameAt | undefined;
  private drawingFirst = false;
  silent: boolean;
  private readonly uncache: () => void;

  constructor(canvas: HTMLCanvasElement, onPlaying?: (playing: boolean) => void, options: PlayerOptions = {}) {
    super(options.timing ?? pageTiming, onPlaying);
    this.cv = canvas;
    this.onDrawing = options.onDrawing ?? (() => undefined);
    this.onDrawn = options.onDrawn ?? (() => undefined);
    this.silent = options.silent ?? false;
    this.pool = new VideoPool(() => this.redraw());
    try {
      this.comp = this.wire(options.comp ?? new PreviewCompositor(canvas));
    } catch {
      this.drawing = "none";
    }
    this.unwatch = watchContext(canvas, (comp) => {
      this.comp = comp && this.wire(comp);
      // The native viewer draws whatever becomes of the page's context.
      this.drawing = comp || this.nv ? "ready" : "lost";
      this.onDrawing(this.drawing);
      this.redraw();
    });
    this.resize = typeof ResizeObserver === "function" ? new ResizeObserver(() => this.look()) : undefined;
    this.resize?.observe(canvas);
    // A stretch made or gone changes what the frame is drawn from.
    this.uncache = onCacheChange(() => this.redraw());
    void ViewerClient.open().then((nv) => {
      if (!nv) return;
      if (this.dead) return nv.close();
      this.nv = nv;
      if (this.drawing !== "ready") this.onDrawing((this.drawing = "ready"));
      watchNativePlayers(this, true);
      this.look();
    });
  }

  private wire(comp: PreviewCompositor): PreviewCompositor {
    comp.onReady = () => this.redraw();
    comp.onFault = (what, error) =>
      notifyFailure(
        error,
        "lut" in what
          ? translate("The preview can’t use the LUT {name}", { name: what.lut })
          : translate("The preview can’t use the color table for {space}", { space: what.colour.split("=")[1] ?? what.colour }),
      );
    return comp;
  }

  // The context time the sound of this play starts at, while it sounds.
  private soundAt: number | undefined;

  setView(view: View): void {
    const changed = view.tl !== this.view?.tl;
    const first = this.view === undefined;
    this.view = view;
    if (changed && this.on) this.play(this.rate);
    if (!first || this.dead) {
      this.kick();
      return;
    }
    // Drawn at once rather than in the next frame: a program's first draw
    // is long on a software GL, and then runs beside the rest of the page's
    // build.
    this.drawingFirst = true;
    try {
      this.tick();
    } finally {
      this.drawingFirst = false;
    }
  }

  // A kick for something that changes the picture.
  private redraw(): void {
    this.firstDrawn = undefined;
    this.kick();
  }

  // The timeline whose sound was asked for. It is asked for once the view's
  // first picture is drawn: the audio context and its reads would hold that
  // picture back, and a play asks for what it sounds itself.
  private soundOf: Timeline | undefined;

  private drawn(view: View): void {
    this.onDrawn();
    if (this.soundOf === view.tl) return;
    this.soundOf = view.tl;
    const proposal = this.proposalId();
    setTimeout(() => preloadAudio(view.tl, view.sources, proposal));
  }

  clear(): void {
    this.stop();
    this.view = undefined;
    this.pool.pauseAll();
    this.sizeCanvas();
    if (this.comp) this.rect = this.comp.draw([], 16, 9);
    this.nv?.hide();
    this.cv.parentElement?.removeAttribute("data-native");
  }

  look(): void {
    if (this.nv) {
      this.unmove?.();
      this.unmove = watchMove(this.cv, () => this.kick());
    }
    this.kick();
  }

  get onSurface(): boolean {
    return this.nv?.sv !== undefined;
  }

  // The native viewer's own account of itself, for scripts.
  surfaceInfo(): Promise<Record<string, unknown>> | undefined {
    return this.nv?.info();
  }

  destroy(): void {
    this.endTransport();
    this.uncache();
    this.resize?.disconnect();
    this.unmove?.();
    this.unmove = undefined;
    watchNativePlayers(this, false);
    this.nv?.close();
    this.nv = undefined;
    this.unwatch();
    this.comp?.destroy();
    this.comp = undefined;
    this.pool.releaseAll();
  }

  proposalId(): string | undefined {
    return readNow().onScreen?.id;
  }

  // Every play, seek in play or new timeline schedules the sound again;
  // only normal speed sounds.
  override play(rate = 1): void {
    super.play(rate);
    this.silence();
    if (this.on && this.rate === 1 && this.view && !this.silent) {
      this.soundAt = scheduleAudio(this.view.tl, this.view.sources, this.f0, this.proposalId());
    }
  }

  // While sound plays, pictures follow the sound's own clock.
  override computed(): number {
    if (this.soundAt === undefined || !audioRunning()) return super.computed();
    return this.f0 + Math.max(0, audioTime() - this.soundAt) * this.fps();
  }

  // A follower sounds nothing of its own, for good.
  override follow(lead: Transport | undefined): void {
    if (lead) {
      this.silent = true;
      this.silence();
    }
    super.follow(lead);
  }

  private silence(): void {
    if (this.soundAt === undefined) return;
    this.soundAt = undefined;
    stopAudio();
  }

  protected override halted(): void {
    this.silence();
    this.pool.pauseAll();
  }

  protected override show(playing: boolean): boolean {
    const view = this.view;
    if (!view) return false;
    if (this.nv) return this.showNative(this.nv, view, playing);
    // Nothing can be drawn while the context is lost; the restore draws again.
    if (!this.comp) {
      this.pool.pauseAll();
      return false;
    }
    if (this.layers.tl !== view.tl || this.layers.sources !== view.sources) {
      this.layers = { tl: view.tl, sources: view.sources, list: previewLayers(view.tl, view.sources) };
      // An edit may have mended a LUT or a grade that named a missing one.
      this.comp.askAgain();
    }
    const colour = readNow().project?.working === "acescct";
    const kept = this.firstDrawn;
    this.firstDrawn = undefined;
    if (kept && !playing && sameFrame(kept, this.frameAt(view, colour))) return false;
    const frame = gatherFrame({
      view, colour, entries: this.layers.list, r: this.clock.get(), playing, rate: this.rate, pool: this.pool, kick: () => this.redraw(),
      proposal: this.proposalId(),
    });
    // A cached render is already in display colour.
    this.comp.view = colour && !frame.cached ? "rec709" : "";
    if (!frame.pending || frame.layers.length === 0) {
      this.sizeCanvas();
      const [W, H] = frameSize(view);
      this.rect = this.comp.draw(pairMattes(frame.layers.filter((l) => !frame.waiting.has(l))), W, H);
      if (this.drawingFirst && !frame.pending) {
        this.firstDrawn = this.frameAt(view, colour);
        // Sent to the GPU now, not at the end of the frame's task.
        this.comp.flush();
      }
      this.drawn(view);
    }
    return frame.pending;
  }

  // The backend draws the frame into the viewer under the canvas; the page
  // only places it, says what to draw and which frame to present.
  private showNative(nv: ViewerClient, view: View, playing: boolean): boolean {
    const stage = this.cv.parentElement;
    if (stage && !stage.hasAttribute("data-native")) stage.setAttribute("data-native", "");
    const i = Math.floor(this.clock.get());
    const box = this.cv.getBoundingClientRect();
    const shown = box.width > 1 && box.height > 1 && this.cv.checkVisibility?.() !== false;
    this.sizeCanvas();
    const p = this.picRect();
    const dpr = window.devicePixelRatio || 1;
    const [W, H] = frameSize(view);
    // The size on screen in device pixels, never more than the timeline's own.
    const c = Math.min(dpr, W / Math.max(1, p.w), H / Math.max(1, p.h));
    nv.place({ x: box.left, y: box.top, w: box.width, h: box.height }, p.w * c, p.h * c, shown, stage ?? this.cv);
    this.rect = { x: p.x * dpr, y: p.y * dpr, w: p.w * dpr, h: p.h * dpr };
    if (playing && !this.lead) {
      const last = this.nvPlay;
      if (!last || last.tl !== view.tl || last.f0 !== this.f0 || last.rate !== this.rate) {
        this.nvPlay = { tl: view.tl, f0: this.f0, rate: this.rate };
        nv.play(view.tl, Math.round(this.f0), Math.round(this.rate) || 1);
      }
      nv.at(i, Math.sign(this.rate));
      this.drawn(view);
      return false;
    }
    this.nvPlay = undefined;
    nv.show(view.tl, i);
    // The shell presents the picture; the page waits for it no longer.
    this.drawn(view);
    return this.lead?.playing ?? false;
  }

  private frameAt(view: View, colour: boolean): FrameAt {
    return { view, r: this.clock.get(), colour, w: this.cv.clientWidth, h: this.cv.clientHeight };
  }

  private sizeCanvas(): void {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(this.cv.clientWidth * dpr));
    const h = Math.max(1, Math.round(this.cv.clientHeight * dpr));
    if (this.cv.width !== w) this.cv.width = w;
    if (this.cv.height !== h) this.cv.height = h;
  }

  // Where the picture lies in the canvas, in CSS pixels.
  picRect(): Rect {
    const dpr = window.devicePixelRatio || 1;
    if (this.view && this.cv.width > 1) {
      const aspect = (this.view.tl.w || 16) / (this.view.tl.h || 9);
      const cw = this.cv.clientWidth;
      const ch = this.cv.clientHeight;
      let w = cw;
      let h = cw / aspect;
      if (h > ch) {
        h = ch;
        w = ch * aspect;
      }
      return { x: (cw - w) / 2, y: (ch - h) / 2, w, h };
    }
    return { x: this.rect.x / dpr, y: this.rect.y / dpr, w: this.rect.w / dpr, h: this.rect.h / dpr };
  }

  // The drawn picture alone, without the letterbox, as a JPEG data address;
  // with the native viewer, the address of a still of the frame.
  grab(): string {
    if (this.nv && this.view) return this.nv.still(this.view.tl, Math.floor(this.clock.get()));
    const { x, y, w, h } = this.rect;
    const out = document.createElement("canvas");
    out.width = Math.max(1, w);
    out.height = Math.max(1, h);
    out.getContext("2d")?.drawImage(this.cv, x, y, w, h, 0, 0, w, h);
    return out.toDataURL("image/jpeg", 0.9);
  }
}

function sameFrame(a: FrameAt, b: FrameAt): boolean {
  return a.view === b.view && a.r === b.r && a.colour === b.colour && a.w === b.w && a.h === b.h;
}

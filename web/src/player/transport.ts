// A player's clock and transport: play, shuttle, step and seek over a view,
// with the clock computed from the wall time at each tick, never counted.
import type { Source, Timeline } from "../lib/records";
import { valueSignal, type ValueSignal } from "../lib/signal";
import { timelineLength } from "../lib/timeline";

export interface View {
  tl: Timeline;
  sources: Readonly<Record<string, Source | undefined>>;
}

// Where the time and the animation frames come from; tests give their own.
export interface Timing {
  now(): number;
  frame(run: () => void): number;
  cancel(id: number): void;
}

export const pageTiming: Timing = {
  now: () => performance.now(),
  frame: (run) => requestAnimationFrame(run),
  cancel: (id) => cancelAnimationFrame(id),
};

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export class Transport {
  readonly clock: ValueSignal<number> = valueSignal(0);
  view: View | undefined;
  on = false;
  rate = 1;
  f0 = 0;
  t0 = 0;
  loop = false;
  stopAt: number | undefined;
  lead: Transport | undefined;
  raf = 0;
  dead = false;
  private unfollow: (() => void) | undefined;

  constructor(
    protected readonly timing: Timing = pageTiming,
    private readonly onPlaying: (playing: boolean) => void = () => undefined,
  ) {
    this.clock.on(() => {
      if (!this.on) this.kick();
    });
  }

  get playing(): boolean {
    return this.on;
  }

  get speed(): number {
    return this.on ? this.rate : 0;
  }

  get frames(): number {
    return this.view ? timelineLength(this.view.tl) : 0;
  }

  get second(): number {
    return Math.max(1, Math.round(this.fps()));
  }

  fps(): number {
    return this.view ? this.view.tl.fps || 30 : 30;
  }

  private last(): number {
    return Math.max(0, this.frames - 1);
  }

  play(rate = 1): void {
    if (!this.view) return;
    let n = this.clock.get();
    if (rate > 0 && n >= this.frames - 1) n = 0;
    if (rate < 0 && n <= 0) return;
    this.rate = rate;
    this.f0 = n;
    this.t0 = this.timing.now();
    this.clock.set(n);
    if (!this.on) {
      this.on = true;
      this.onPlaying(true);
    }
    this.kick();
  }

  stop(): void {
    if (!this.on) return;
    this.on = false;
    this.halted();
    this.onPlaying(false);
    this.clock.set(Math.round(this.clock.get()));
    this.kick();
  }

  toggle(): void {
    if (this.on) this.stop();
    else this.play(1);
  }

  shuttle(direction: 1 | -1): void {
    if (this.on && Math.sign(this.rate) === direction) this.play(clamp(this.rate * 2, -8, 8));
    else this.play(direction);
  }

  seek(frame: number): void {
    const t = clamp(Math.round(frame), 0, this.last());
    this.clock.set(t);
    if (this.on) this.play(this.rate);
  }

  step(frames: number): void {
    this.stop();
    this.seek(this.clock.get() + frames);
  }

  // The clock the wall time gives for the current play.
  computed(): number {
    return this.f0 + ((this.timing.now() - this.t0) / 1000) * this.fps() * this.rate;
  }

  follow(lead: Transport | undefined): void {
    this.unfollow?.();
    this.unfollow = undefined;
    this.lead = lead;
    if (lead) this.unfollow = lead.clock.on(() => this.kick());
    this.kick();
  }

  kick(): void {
    if (this.dead || this.raf !== 0) return;
    this.raf = this.timing.frame(() => {
      this.raf = 0;
      this.tick();
    });
  }

  tick(): void {
    if (!this.view) return;
    const lead = this.lead;
    if (lead) {
      this.rate = lead.speed || 1;
      this.clock.set(clamp(lead.clock.get(), 0, this.last()));
      const pending = this.show(lead.speed === 1 && this.clock.get() < this.frames);
      if (pending) this.kick();
      return;
    }
    if (this.on && !this.advance()) return;
    const pending = this.show(this.on);
    if (this.on || pending) this.kick();
  }

  // Moves the clock while playing; false when play ended on this tick.
  private advance(): boolean {
    const e = this.computed();
    const stopAt = this.stopAt;
    if (stopAt !== undefined && this.rate > 0 && this.f0 < stopAt && e >= stopAt) {
      this.clock.set(stopAt);
      this.stop();
      return false;
    }
    if (e >= this.frames || e < 0) {
      if (this.loop && this.rate > 0) {
        this.clock.set(0);
        this.play(this.rate);
      } else {
        this.clock.set(clamp(Math.round(e), 0, this.last()));
        this.stop();
      }
      return false;
    }
    this.clock.set(e);
    return true;
  }

  // Puts the frame at the clock on screen; true while something it needs is
  // still on its way. The player draws; the bare transport has nothing to show.
  protected show(_playing: boolean): boolean {
    return false;
  }

  // Play stopped: what plays along is paused.
  protected halted(): void {}

  protected endTransport(): void {
    this.dead = true;
    this.follow(undefined);
    this.stop();
    if (this.raf !== 0) this.timing.cancel(this.raf);
    this.raf = 0;
  }
}

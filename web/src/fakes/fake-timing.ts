// A player's time in unit tests: the wall time moved by hand, and the
// animation frames run when the test says so.
import type { Timing } from "../player/transport";

export class FakeTiming implements Timing {
  t = 1000;
  queued = new Map<number, () => void>();
  private next = 1;
  now = () => this.t;
  frame = (run: () => void) => {
    this.queued.set(this.next, run);
    return this.next++;
  };
  cancel = (id: number) => void this.queued.delete(id);
  // Moves the time on and runs the frames asked for so far.
  run(ms = 0): void {
    this.t += ms;
    const runs = [...this.queued.values()];
    this.queued.clear();
    for (const r of runs) r();
  }
}

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { FakeTiming } from "../fakes/fake-timing";
import { Player } from "./player";

// The compositor needs WebGL2, which jsdom lacks: this one counts its draws.
vi.mock("../preview/compositor", () => ({
  PreviewCompositor: class {
    view = "";
    onReady = () => undefined;
    onFault = () => undefined;
    draws = 0;
    flushes = 0;
    draw() {
      this.draws++;
      return { x: 0, y: 0, w: 1, h: 1 };
    }
    flush() {
      this.flushes++;
    }
    askAgain() {}
    destroy() {}
  },
}));

type Counted = { draws: number; flushes: number; onReady: () => void };

const timeline = (id = "t"): Timeline => ({
  id, name: "T", project: "", fps: 25, w: 1920, h: 1080, start: 0, tracks: [{ id: "V1", kind: "video", name: "V1" }],
  clips: [{ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100 }], markers: [], next: 0, updated: "",
});

let width = 640;
let timing: FakeTiming;

beforeEach(() => {
  width = 640;
  timing = new FakeTiming();
});

afterEach(() => {
  document.body.innerHTML = "";
});

function player(): { p: Player; comp: Counted } {
  const canvas = document.createElement("canvas");
  Object.defineProperties(canvas, { clientWidth: { get: () => width }, clientHeight: { value: 360 } });
  document.body.append(canvas);
  const p = new Player(canvas, undefined, { timing });
  return { p, comp: p.comp as unknown as Counted };
}

describe("a player's first view", () => {
  it("is drawn at once and handed to the GPU; the first looks at the player draw it no more", () => {
    const { p, comp } = player();
    p.setView({ tl: timeline(), sources: {} });
    expect([comp.draws, comp.flushes]).toEqual([1, 1]);
    p.look();
    timing.run();
    timing.run();
    expect(comp.draws).toBe(1);
  });

  it.each([
    ["the colour tables arrive", (_: Player, comp: Counted) => comp.onReady()],
    ["the canvas is resized", (p: Player) => {
      width = 800;
      p.look();
    }],
    ["the clock moves", (p: Player) => p.seek(10)],
    ["another timeline is shown", (p: Player) => p.setView({ tl: timeline("u"), sources: {} })],
  ])("is drawn again in the next frame when %s", (_what, change) => {
    const { p, comp } = player();
    p.setView({ tl: timeline(), sources: {} });
    change(p, comp);
    timing.run();
    expect(comp.draws).toBe(2);
  });

  it("leaves a later view to the next frame", () => {
    const { p, comp } = player();
    p.setView({ tl: timeline(), sources: {} });
    p.setView({ tl: timeline("u"), sources: {} });
    expect(comp.draws).toBe(1);
    timing.run();
    expect([comp.draws, comp.flushes]).toEqual([2, 1]);
  });
});

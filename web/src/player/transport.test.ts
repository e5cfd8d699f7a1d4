import { describe, expect, it } from "vitest";
import type { Clip, Timeline } from "../lib/records";
import { FakeTiming } from "../fakes/fake-timing";
import { Transport } from "./transport";

const clip = (at: number, len: number): Clip => ({ id: `c${at}`, track: "V1", src: "s", at, in: 0, len });
const timeline = (len: number, fps = 25): Timeline => ({
  id: "t", name: "T", project: "", fps, w: 1920, h: 1080, start: 0, tracks: [{ id: "V1", kind: "video", name: "V1" }],
  clips: len > 0 ? [clip(0, len)] : [], markers: [], next: 0, updated: "",
});

function transport(len = 100, fps = 25) {
  const timing = new FakeTiming();
  const told: boolean[] = [];
  const t = new Transport(timing, (p) => told.push(p));
  t.view = { tl: timeline(len, fps), sources: {} };
  return { t, timing, told };
}

describe("the clock", () => {
  it("is computed from the wall time at the play's rate, whatever the number of ticks", () => {
    const { t, timing, told } = transport(1000, 25);
    t.seek(10);
    t.play(2);
    expect([t.f0, t.t0, t.speed, told]).toEqual([10, 1000, 2, [true]]);
    timing.run(400); // one slow tick: 0.4 s at 25 fps × 2
    expect(t.clock.get()).toBeCloseTo(30);
    timing.run(100);
    timing.run(100);
    expect(t.clock.get()).toBeCloseTo(40);
  });

  it("plays from the top at or after the last frame, and not backwards from frame 0", () => {
    const { t } = transport(100);
    t.seek(99);
    t.play();
    expect([t.playing, t.f0]).toEqual([true, 0]);
    const back = transport(100).t;
    back.play(-1);
    expect(back.playing).toBe(false);
  });

  it("stops on the last frame going forwards and on frame 0 going backwards", () => {
    const { t, timing, told } = transport(50, 25);
    t.seek(40);
    t.play();
    timing.run(2000);
    expect([t.playing, t.clock.get(), told]).toEqual([false, 49, [true, false]]);
    t.play(-8);
    timing.run(2000);
    expect([t.playing, t.clock.get()]).toEqual([false, 0]);
  });

  it("loops forward play to frame 0 and goes on", () => {
    const { t, timing } = transport(50, 25);
    t.loop = true;
    t.seek(45);
    t.play();
    timing.run(400);
    expect([t.playing, t.clock.get(), t.f0, t.t0]).toEqual([true, 0, 0, 1400]);
    timing.run(200);
    expect(t.clock.get()).toBeCloseTo(5);
  });

  it.each([
    ["from before stopAt stops exactly on it", 10, 20, 20],
    ["from after stopAt runs to the end", 30, 20, 99],
  ])("play %s", (_what, from, stopAt, want) => {
    const { t, timing } = transport(100, 25);
    t.stopAt = stopAt;
    t.seek(from);
    t.play();
    timing.run(10_000);
    expect([t.playing, t.clock.get()]).toEqual([false, want]);
  });

  it("stop rounds the clock to the nearest frame", () => {
    const { t, timing } = transport(100, 25);
    t.play();
    timing.run(250); // 6.25 frames
    t.stop();
    expect(t.clock.get()).toBe(6);
  });

  it("a whole number of ticks does not drift: stop lands on a whole frame after any time", () => {
    const { t, timing } = transport(1000, 30);
    t.play();
    for (let i = 0; i < 7; i++) timing.run(16.7);
    t.stop();
    expect(Number.isInteger(t.clock.get())).toBe(true);
  });
});

describe("the transport", () => {
  it("shuttles through 1, 2, 4, 8 and stays at 8; the other way turns to −1", () => {
    const { t } = transport();
    t.seek(50);
    const speeds = [1, 2, 3, 4, 5].map(() => {
      t.shuttle(1);
      return t.speed;
    });
    expect(speeds).toEqual([1, 2, 4, 8, 8]);
    t.shuttle(-1);
    expect(t.speed).toBe(-1);
    t.shuttle(-1);
    expect(t.speed).toBe(-2);
  });

  it.each([
    ["past the end", 500, 99],
    ["before the start", -5, 0],
    ["between frames", 12.6, 13],
  ])("seek %s lands on a whole frame inside", (_what, to, want) => {
    const { t } = transport(100);
    t.seek(to);
    expect(t.clock.get()).toBe(want);
  });

  it("a timeline without clips has no frames and every seek lands on 0", () => {
    const { t } = transport(0);
    t.seek(30);
    expect([t.frames, t.clock.get()]).toEqual([0, 0]);
  });

  it("seek while playing restarts the timing there at the same speed", () => {
    const { t, timing } = transport(1000, 25);
    t.play(4);
    timing.run(1000);
    t.seek(500);
    expect([t.f0, t.t0, t.speed]).toEqual([500, 2000, 4]);
  });

  it("step stops first and moves by whole frames from the rounded clock", () => {
    const { t, timing } = transport(100, 25);
    t.play();
    timing.run(250);
    t.step(-25);
    expect([t.playing, t.clock.get()]).toEqual([false, 0]);
    t.step(25);
    expect(t.clock.get()).toBe(25);
  });

  it("without a view nothing plays, and one second is the rounded rate", () => {
    const { t } = transport(100, 29.97);
    expect(t.second).toBe(30);
    t.view = undefined;
    t.play();
    expect([t.playing, t.frames, t.fps()]).toEqual([false, 0, 30]);
  });

  it("a follower takes its lead's clock and speed", () => {
    const lead = transport(100, 25);
    const follower = transport(50, 25);
    follower.t.follow(lead.t);
    lead.t.seek(80);
    follower.timing.run();
    expect(follower.t.clock.get()).toBe(49);
    lead.t.play(2);
    follower.timing.run();
    expect(follower.t.rate).toBe(2);
  });

  it("asks for at most one animation frame at a time, and none once ended", () => {
    const { t, timing } = transport();
    t.seek(3);
    t.seek(4);
    t.play();
    expect(timing.queued.size).toBe(1);
    (t as unknown as { endTransport(): void }).endTransport();
    expect([timing.queued.size, t.playing]).toEqual([0, false]);
    t.seek(9);
    expect(timing.queued.size).toBe(0);
  });
});

import { describe, expect, it } from "vitest";
import { syncStep, type VideoState } from "./video-sync";

const el = (over: Partial<VideoState> = {}): VideoState => ({ readyState: 4, paused: false, seeking: false, currentTime: 10, ...over });

describe("keeping a video on the clock", () => {
  it("waits for metadata", () => {
    expect(syncStep(el({ readyState: 0 }), 10, 1, true, 25)).toEqual({});
  });

  it.each([
    // drift d = element − wanted; rate = s × (1 − 2d) within ±8 %
    ["on time keeps the clip's speed", 10, 1, { rate: 1 }],
    ["20 ms behind catches up by 4 %", 10.02, 1, { rate: 1.04 }],
    ["20 ms ahead falls back by 4 %", 9.98, 1, { rate: 0.96 }],
    ["100 ms behind catches up by 8 % at most", 10.1, 1, { rate: 1.08 }],
    ["100 ms ahead falls back by 8 % at most", 9.9, 1, { rate: 0.92 }],
    ["at double speed the limits scale", 10.1, 2, { rate: 2.16 }],
    ["past 0.25 s it is set to the wanted time", 10.3, 1, { time: 10.3, rate: 1 }],
    ["at double speed 0.4 s is still a nudge", 10.4, 2, { rate: 2.16 }],
  ])("playing in step: %s", (_what, want, speed, step) => {
    const got = syncStep(el(), want, speed, true, 25);
    expect(Object.keys(got)).toEqual(Object.keys(step));
    if ("rate" in step) expect(got.rate).toBeCloseTo(step.rate!);
    if ("time" in step) expect(got.time).toBe(step.time);
  });

  it("a paused element is started at the wanted time and speed", () => {
    expect(syncStep(el({ paused: true }), 12, 0.5, true, 25)).toEqual({ time: 12, rate: 0.5, play: true });
  });

  it.each([
    ["within half a frame stays, paused", el({ currentTime: 10.01 }), { pause: true }],
    ["further off is set a quarter into the frame", el({ currentTime: 9 }), { pause: true, time: 10 + 0.25 / 25 }],
    ["while seeking is left to finish", el({ paused: true, seeking: true, currentTime: 9 }), {}],
    ["without frame data is set again", el({ paused: true, readyState: 1 }), { time: 10 + 0.25 / 25 }],
  ])("out of step: %s", (_what, state, step) => {
    expect(syncStep(state, 10, 1, false, 25)).toEqual(step);
  });
});

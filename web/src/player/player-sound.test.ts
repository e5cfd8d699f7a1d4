import { afterEach, describe, expect, it, vi } from "vitest";
import type { Timeline } from "../lib/records";
import { FakeTiming } from "../fakes/fake-timing";
import { Player } from "./player";
import { scheduleAudio, stopAudio } from "./sound";

vi.mock("../preview/compositor", () => ({
  PreviewCompositor: class {
    view = "";
    onReady = () => undefined;
    onFault = () => undefined;
    draw = () => ({ x: 0, y: 0, w: 1, h: 1 });
    flush() {}
    askAgain() {}
    destroy() {}
  },
}));

vi.mock("./sound", () => ({
  scheduleAudio: vi.fn(() => 0),
  stopAudio: vi.fn(),
  preloadAudio: vi.fn(),
  audioRunning: () => false,
  audioTime: () => 0,
}));

const tl: Timeline = {
  id: "t", name: "T", project: "", fps: 25, w: 1920, h: 1080, start: 0, tracks: [{ id: "V1", kind: "video", name: "V1" }],
  clips: [{ id: "c", track: "V1", src: "s", at: 0, in: 0, len: 100 }], markers: [], next: 0, updated: "",
};

function player(silent?: boolean): Player {
  const p = new Player(document.createElement("canvas"), undefined, { timing: new FakeTiming(), silent });
  p.setView({ tl, sources: {} });
  return p;
}

afterEach(() => vi.clearAllMocks());

describe("a player's sound", () => {
  it.each([
    ["a player", undefined, 1],
    ["a silent player", true, 0],
  ])("%s playing at speed 1 schedules sound that many times", (_, silent, times) => {
    const p = player(silent);
    p.play();
    p.stop();
    expect(vi.mocked(scheduleAudio)).toHaveBeenCalledTimes(times);
    expect(vi.mocked(stopAudio)).toHaveBeenCalledTimes(times);
  });

  it("a follower stops its own sound and stays silent after it stops following", () => {
    const lead = player();
    const p = player();
    p.play();
    lead.play();
    vi.mocked(stopAudio).mockClear();
    p.follow(lead);
    expect(vi.mocked(stopAudio)).toHaveBeenCalledTimes(1);
    p.follow(undefined);
    vi.mocked(scheduleAudio).mockClear();
    vi.mocked(stopAudio).mockClear();
    p.play();
    p.stop();
    expect([p.silent, vi.mocked(scheduleAudio).mock.calls.length, vi.mocked(stopAudio).mock.calls.length]).toEqual([true, 0, 0]);
  });
});

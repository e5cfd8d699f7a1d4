import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clip, source, timeline, track } from "../lib/records.fixture";

// Just enough of Web Audio to count what a play starts.
const node = () => ({ connect: (next?: unknown) => next ?? node(), disconnect() {}, gain: { setValueAtTime() {}, linearRampToValueAtTime() {} } });
const started: Array<[number, number, number | undefined]> = [];
class FakeContext {
  state = "running";
  currentTime = 10;
  destination = node();
  createGain = node;
  createChannelSplitter = node;
  createAnalyser = () => ({ ...node(), fftSize: 0, getFloatTimeDomainData() {} });
  resume = async () => undefined;
  decodeAudioData = async () => ({ duration: 4, length: 4 * 48000, numberOfChannels: 2, sampleRate: 48000 });
}
class FakeSource {
  constructor(_: unknown, readonly options: unknown) {}
  connect = (next?: unknown) => next ?? node();
  disconnect() {}
  start(at: number, offset: number, duration?: number) {
    started.push([at, offset, duration]);
  }
  stop() {}
}

let answers: number[];
const fetched: string[] = [];
beforeEach(() => {
  vi.stubGlobal("AudioContext", FakeContext);
  vi.stubGlobal("AudioBufferSourceNode", FakeSource);
  vi.stubGlobal("fetch", async (address: string) => {
    fetched.push(address);
    return new Response(new ArrayBuffer(8), { status: answers.shift() ?? 200 });
  });
});
afterEach(() => vi.unstubAllGlobals());

const tl = timeline({ id: "t1", fps: 25, tracks: [track({ id: "A1", kind: "audio" })], clips: [clip({ id: "a", track: "A1", src: "s", len: 50 })] });
const sources = { s: source({ id: "s", frames: 100, fps: 25, audio: "cache/s/audio.m4a" }) };

describe("sound", () => {
  it("a failed load stays silent for that play and is fetched again at the next; a decoded one plays 60 ms ahead", async () => {
    const { loadAudio, scheduleAudio } = await import("./sound");
    answers = [500];
    expect(await loadAudio("cache/s/audio.m4a")).toBeUndefined();
    expect(await loadAudio("cache/s/audio.m4a")).toBeUndefined();
    expect(fetched).toEqual(["cache/s/audio.m4a"]);
    expect(scheduleAudio(tl, sources, 0)).toBeUndefined();
    await vi.waitFor(() => expect(fetched).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(scheduleAudio(tl, sources, 25)).toBeCloseTo(10.06);
    expect(started).toEqual([[expect.closeTo(10.06), 1, 1]]);
  });
});

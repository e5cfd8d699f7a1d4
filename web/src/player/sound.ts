// The page's sound: one audio context, its master gain and level analysers,
// the decoded buffers, and a play of the planned sound on the context clock.
import type { Timeline } from "../lib/records";
import type { Sources } from "../lib/timeline";
import { SoundBuffers } from "./sound-buffers";
import { needsMixdown, mixdownUrl, planSound } from "./sound-plan";

interface Output {
  ctx: AudioContext;
  master: GainNode;
  meters: [AnalyserNode, AnalyserNode];
}

let output: Output | undefined;
const buffers = new SoundBuffers<AudioBuffer>();
const loads = new Map<string, Promise<AudioBuffer | undefined>>();
// A failed address stays silent until the next play asks again.
const failed = new Set<string>();
let scheduled: AudioScheduledSourceNode[] = [];
const samples = new Float32Array(1024);

// Nothing where the window has no Web Audio.
function made(): Output | undefined {
  if (output || typeof AudioContext === "undefined") return output;
  const ctx = new AudioContext({ sampleRate: 48000, latencyHint: "playback" });
  const master = ctx.createGain();
  master.connect(ctx.destination);
  const split = ctx.createChannelSplitter(2);
  master.connect(split);
  const meters: [AnalyserNode, AnalyserNode] = [ctx.createAnalyser(), ctx.createAnalyser()];
  meters.forEach((m, i) => {
    m.fftSize = 1024;
    split.connect(m, i);
  });
  output = { ctx, master, meters };
  return output;
}

export function audioContext(): AudioContext | undefined {
  const ctx = made()?.ctx;
  if (ctx?.state === "suspended") void ctx.resume().catch(() => undefined);
  return ctx;
}

export function loadAudio(address: string): Promise<AudioBuffer | undefined> {
  const held = buffers.get(address);
  if (held) return Promise.resolve(held);
  if (failed.has(address)) return Promise.resolve(undefined);
  let load = loads.get(address);
  if (load) return load;
  load = (async () => {
    try {
      const answer = await fetch(address);
      if (!answer.ok) throw new Error(answer.statusText);
      const ctx = audioContext();
      if (!ctx) throw new Error("no Web Audio");
      const buffer = await ctx.decodeAudioData(await answer.arrayBuffer());
      buffers.put(address, buffer);
      return buffer;
    } catch {
      // A mixdown that fails leaves the clips to play without their processing.
      failed.add(address);
      return undefined;
    } finally {
      loads.delete(address);
    }
  })();
  loads.set(address, load);
  return load;
}

export function preloadAudio(tl: Timeline, sources: Sources, proposal?: string): void {
  if (!audioContext()) return;
  if (needsMixdown(tl)) void loadAudio(mixdownUrl(tl, proposal));
  const seen = new Set<string>();
  for (const clip of tl.clips) {
    const address = clip.src ? sources[clip.src]?.audio : undefined;
    if (address && !seen.has(address)) {
      seen.add(address);
      void loadAudio(address);
    }
  }
}

function reverse(ctx: AudioContext, buffer: AudioBuffer): AudioBuffer {
  const copy = ctx.createBuffer(buffer.numberOfChannels, buffer.length, buffer.sampleRate);
  for (let c = 0; c < buffer.numberOfChannels; c++) copy.getChannelData(c).set(buffer.getChannelData(c).slice().reverse());
  return copy;
}

export function stopAudio(): void {
  for (const source of scheduled) {
    try {
      source.stop();
      source.disconnect();
    } catch {
      // Already stopped or never started.
    }
  }
  scheduled = [];
  buffers.hold([]);
}

// The context time at which the sound starts, or none when nothing sounds.
export function scheduleAudio(tl: Timeline, sources: Sources, n: number, proposal?: string): number | undefined {
  stopAudio();
  failed.clear();
  const ctx = audioContext();
  const master = made()?.master;
  if (!ctx || !master) return undefined;
  const T = ctx.currentTime + 0.06;
  const plan = planSound(tl, sources, n, (address) => buffers.get(address), proposal);
  for (const address of plan.wanted) void loadAudio(address);
  const sounding: string[] = [];
  if (plan.mixdown) {
    const buffer = buffers.get(plan.mixdown.address);
    if (buffer && plan.mixdown.offset < buffer.duration) {
      const source = new AudioBufferSourceNode(ctx, { buffer });
      source.connect(master);
      source.start(T, plan.mixdown.offset);
      scheduled.push(source);
      sounding.push(plan.mixdown.address);
    }
  }
  for (const clip of plan.clips) {
    const buffer = clip.reversed ? buffers.reversed(clip.address, (b) => reverse(ctx, b)) : buffers.get(clip.address);
    if (!buffer) continue;
    const source = new AudioBufferSourceNode(ctx, { buffer, playbackRate: clip.rate });
    const gain = ctx.createGain();
    const [first, ...ramps] = clip.gains;
    gain.gain.setValueAtTime(first.value, T + first.at);
    for (const point of ramps) gain.gain.linearRampToValueAtTime(point.value, T + point.at);
    source.connect(gain).connect(master);
    source.start(T + clip.at, clip.offset, clip.duration);
    scheduled.push(source);
    sounding.push(clip.address);
  }
  buffers.hold(sounding);
  return scheduled.length > 0 ? T : undefined;
}

export function audioTime(): number {
  return output ? output.ctx.currentTime : 0;
}

// Whether the context's clock runs, so that pictures may follow it.
export function audioRunning(): boolean {
  return output?.ctx.state === "running";
}

export function audioLevels(): [number, number] {
  if (!output) return [-90, -90];
  return output.meters.map((m) => {
    m.getFloatTimeDomainData(samples);
    let peak = 0;
    for (const s of samples) peak = Math.max(peak, Math.abs(s));
    return peak === 0 ? -90 : Math.max(-90, 20 * Math.log10(peak));
  }) as [number, number];
}

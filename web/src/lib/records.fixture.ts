// Records for tests, as the backend writes them when empty (every key it
// always writes, at its zero) with the given fields over them.
import type { Clip, Effect, Layer, Source, StepInfo, Timeline, Title, Track } from "./records";

export const timeline = (fields: Partial<Timeline> = {}): Timeline => ({
  id: "", name: "", project: "", fps: 0, w: 0, h: 0, start: 0, tracks: [], clips: [], markers: [], next: 0, updated: "",
  ...fields,
});

export const track = (fields: Partial<Track> = {}): Track => ({ id: "", kind: "", name: "", ...fields });

export const clip = (fields: Partial<Clip> = {}): Clip => ({ id: "", track: "", src: "", at: 0, in: 0, len: 0, ...fields });

export const source = (fields: Partial<Source> = {}): Source => ({
  id: "", name: "", frames: 0, fps: 0, poster: "", strip: "", media: [],
  index: { caption: "", luma: { mean: 0, lo: 0, hi: 0 } }, lines: [],
  ...fields,
});

// A layer as the one an absent layer stands for.
export const layer = (fields: Partial<Layer> = {}): Layer => ({ opacity: 1, scale: 1, ...fields });

export const title = (fields: Partial<Title> = {}): Title => ({ text: "", size: 0, y: 0, color: "", ...fields });

export const effect = (fields: Partial<Effect> = {}): Effect => ({ kind: "", amount: 0, ...fields });

export const step = (fields: Partial<StepInfo> = {}): StepInfo => ({ rev: 0, label: "", by: "", time: "", ...fields });

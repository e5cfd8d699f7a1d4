// The source viewer shows one source as a timeline of its own.
import type { Clip, Source, Timeline } from "../lib/records";

export function sourceTimeline(source: Source, fallbackFps: number): Timeline {
  const clips: Clip[] = [
    { id: "s-v", track: "V1", src: source.id, media: source.media[0]?.key ?? "plate", at: 0, in: 0, len: source.frames },
  ];
  if (source.audio) clips.push({ id: "s-a", track: "A1", src: source.id, media: "", at: 0, in: 0, len: source.frames });
  return {
    id: `src:${source.id}`,
    name: source.name,
    project: "",
    fps: source.fps || fallbackFps,
    w: source.w || 1920,
    h: source.h || 1080,
    start: 0,
    tracks: [
      { id: "V1", kind: "video", name: "V1" },
      { id: "A1", kind: "audio", name: "A1" },
    ],
    clips,
    markers: [],
    next: 0,
    updated: "",
  };
}

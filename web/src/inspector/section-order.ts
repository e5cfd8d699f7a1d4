// Which sections the clip inspector shows for a clip, in their order.
import type { Clip, Source, Timeline } from "../lib/records";
import { trackById } from "../lib/timeline";

export type SectionName = "title" | "style" | "letters" | "motionGraphic" | "version" | "gain" | "sound" | "soundPlugins" | "fades" | "speed" | "motion" | "effects"
  | "ofx" | "composite"
  | "color" | "grade" | "nodes" | "versions" | "gallery" | "masks" | "follow";

export function isSoundClip(tl: Timeline, clip: Clip): boolean {
  return trackById(tl, clip.track)?.kind === "audio";
}

export function inspectorSections(tl: Timeline, clip: Clip, source: Source | undefined): SectionName[] {
  const sound = isSoundClip(tl, clip);
  const generated = Boolean(clip.title || clip.motion || clip.adjustment);
  const graded = !sound && !clip.title && !clip.motion;
  const shown: Array<[SectionName, boolean]> = [
    ["title", Boolean(clip.title)],
    ["style", Boolean(clip.title)],
    ["letters", Boolean(clip.title)],
    ["motionGraphic", Boolean(clip.motion)],
    ["version", !sound && (source?.media.length ?? 0) > 1],
    ["gain", sound],
    ["sound", sound],
    ["soundPlugins", sound],
    ["fades", true],
    ["speed", !sound && !generated],
    ["motion", !sound],
    ["effects", !sound],
    ["ofx", !sound && !clip.title && !clip.adjustment],
    ["composite", !sound],
    ["color", graded],
    ["grade", graded],
    ["nodes", graded],
    ["versions", graded],
    ["gallery", graded],
    ["masks", !sound && !clip.motion],
    ["follow", !sound],
  ];
  return shown.filter(([, on]) => on).map(([name]) => name);
}

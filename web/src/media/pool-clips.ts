// Which sources the pool lists: those of the bin shown, in its order, whose
// search text holds every word of the query.
import { useMemo } from "react";
import { useApp, type Json } from "../state/store";
import type { Source } from "../lib/records";

export interface Bin {
  id: string;
  name: string;
  sources: string[];
}

export function poolSearchText(x: Source): string {
  const parts = [x.id, x.name, x.index?.caption ?? "", ...(x.lines ?? []).map((l) => l.text), ...(x.media ?? []).map((m) => m.label)];
  return parts.join(" · ").toLowerCase();
}

// Each source record's text, made once: a keystroke then costs one pass of
// substring tests.
const searchTexts = new WeakMap<Source, string>();
function searchTextOf(x: Source): string {
  let text = searchTexts.get(x);
  if (text === undefined) {
    text = poolSearchText(x);
    searchTexts.set(x, text);
  }
  return text;
}

export const queryWords = (query: string) => query.toLowerCase().split(/\s+/).filter((w) => w !== "");

export function binsOf(project: Json | undefined): Bin[] {
  return Array.isArray(project?.bins) ? (project.bins as Bin[]) : [];
}

export function poolClips(project: Json | undefined, bin: string, query: string): Source[] {
  if (!project) return [];
  const sources = Array.isArray(project.sources) ? (project.sources as Source[]) : [];
  let candidates = sources;
  if (bin !== "all") {
    const byId = new Map(sources.map((x) => [x.id, x]));
    const ids = binsOf(project).find((b) => b.id === bin)?.sources ?? [];
    candidates = ids.map((id) => byId.get(id)).filter((x): x is Source => x !== undefined);
  }
  const words = queryWords(query);
  if (words.length === 0) return candidates;
  return candidates.filter((x) => {
    const text = searchTextOf(x);
    return words.every((w) => text.includes(w));
  });
}

export function usePoolClips(bin: string, query: string): Source[] {
  const project = useApp((s) => s.project);
  return useMemo(() => poolClips(project, bin, query), [project, bin, query]);
}

// Cards count lengths at the project's rate; 29.97 before it has one.
export function useProjectFps(): number {
  return useApp((s) => (typeof s.project?.fps === "number" && s.project.fps > 0 ? s.project.fps : 29.97));
}

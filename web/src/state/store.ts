// The one app store: what the backend said, changed only through merge,
// which also derives what the page draws.
import { useSyncExternalStore } from "react";
import type { Clip, History as TimelineHistory, Source, Timeline, Track } from "../lib/records";

export type Json = Record<string, unknown>;

export interface Proposal extends Json {
  id: string;
  timeline?: string;
  status?: string;
  draft?: boolean;
  after?: Timeline;
}

export interface Preview {
  clip: string;
  patch: Partial<Clip>;
}

// A timeline's history as the backend sends it, with the timeline it is of.
export interface History extends TimelineHistory {
  of?: string;
}

export interface AppState {
  // app
  app?: Json;
  open: Json[];
  offline: boolean;
  hasAgent: boolean;
  harnesses: Json[];
  defaultHarness: string;
  runtime: Json[];
  runtimeFault?: string;
  // project
  project?: Json;
  path: string;
  sources: Record<string, Source>;
  timelines: Json[];
  tl?: Timeline;
  rev: number;
  history?: History;
  // Why the last read of the history failed, until one succeeds.
  historyFault?: string;
  jobs: Json[];
  background: Json[];
  runs: Json[];
  proposals: Proposal[];
  drafts: Proposal[];
  imports: Json[];
  // deliver
  presets: Json[];
  renders: string;
  // view
  proposal?: Proposal;
  draft?: Proposal;
  onScreen?: Proposal;
  shown?: Timeline;
  original: boolean;
  preview?: Preview;
  unopened?: string;
}

export const projectGroup = [
  "project", "path", "sources", "timelines", "tl", "rev", "history", "historyFault", "jobs", "background",
  "runs", "proposals", "drafts", "imports",
] as const;
export const deliverGroup = ["presets", "renders"] as const;
export const viewGroup = ["proposal", "draft", "onScreen", "shown", "original", "preview", "unopened"] as const;

export function initialState(): AppState {
  return {
    open: [], offline: false, hasAgent: false, harnesses: [], defaultHarness: "", runtime: [],
    path: "", sources: {}, timelines: [], rev: 0, jobs: [], background: [], runs: [], proposals: [],
    drafts: [], imports: [], presets: [], renders: "", original: false,
  };
}

type Field = keyof AppState;

function pick(state: AppState, fields: readonly Field[]): Partial<AppState> {
  const out: Partial<AppState> = {};
  for (const f of fields) (out as Json)[f] = state[f];
  return out;
}

// The reset set (project and view groups) with its initial values.
export function resetSet(): Partial<AppState> {
  return pick(initialState(), [...projectGroup, ...viewGroup]);
}

// The set kept per project while the page shows another.
export function cachedSet(state: AppState): Partial<AppState> {
  return pick(state, [...projectGroup, ...deliverGroup]);
}

// The JSON text of a record, computed once per object.
const texts = new WeakMap<object, string>();
function textOf(value: object): string {
  let text = texts.get(value);
  if (text === undefined) {
    text = JSON.stringify(value);
    texts.set(value, text);
  }
  return text;
}

function shareList<T extends { id: string }>(fresh: T[], olds: Array<Map<string, T>>): T[] {
  let changed = false;
  const out = fresh.map((item) => {
    for (const old of olds) {
      const before = old.get(item.id);
      if (before && before !== item && textOf(before) === textOf(item)) {
        changed = true;
        return before;
      }
    }
    return item;
  });
  return changed ? out : fresh;
}

function byId<T extends { id: string }>(items: T[] | undefined): Map<string, T> {
  return new Map((items ?? []).map((i) => [i.id, i]));
}

// Keeps the object of every unchanged clip and track of the same timeline.
export function shareStructure(fresh: Timeline, ...olds: Array<Timeline | undefined>): Timeline {
  const same = olds.filter((o): o is Timeline => o !== undefined && o !== fresh && o.id === fresh.id);
  if (same.length === 0) return fresh;
  const clips = shareList<Clip>(fresh.clips ?? [], same.map((o) => byId(o.clips)));
  const tracks = shareList<Track>(fresh.tracks ?? [], same.map((o) => byId(o.tracks)));
  if (clips === fresh.clips && tracks === fresh.tracks) return fresh;
  return { ...fresh, clips, tracks };
}

// The preview laid over a timeline, made once per pair.
const previews = new WeakMap<Timeline, WeakMap<Preview, Timeline>>();
function withPreview(tl: Timeline | undefined, preview: Preview | undefined): Timeline | undefined {
  if (!tl || !preview?.clip) return tl;
  let forTimeline = previews.get(tl);
  if (!forTimeline) {
    forTimeline = new WeakMap();
    previews.set(tl, forTimeline);
  }
  let copy = forTimeline.get(preview);
  if (!copy) {
    copy = { ...tl, clips: tl.clips.map((c) => (c.id === preview.clip ? { ...c, ...preview.patch } : c)) };
    forTimeline.set(preview, copy);
  }
  return copy;
}

function openOne(list: Proposal[], timelineId: string | undefined): Proposal | undefined {
  if (timelineId === undefined) return undefined;
  return list.find((p) => p.timeline === timelineId && p.status === "open" && p.after);
}

export function mergeInto(current: AppState, partial: Partial<AppState>): AppState {
  const incoming: Partial<AppState> = { ...partial };
  if (incoming.tl && incoming.tl !== current.tl) {
    incoming.tl = shareStructure(incoming.tl, current.tl, current.shown);
  }
  const tl = "tl" in incoming ? incoming.tl : current.tl;
  const known = new Set<Proposal>([...current.proposals, ...current.drafts]);
  for (const key of ["proposals", "drafts"] as const) {
    const list = incoming[key];
    if (!list) continue;
    incoming[key] = list.map((p) => {
      if (!p.after || known.has(p)) return p;
      const after = shareStructure(p.after, current.shown, tl);
      return after === p.after ? p : { ...p, after };
    });
  }
  const next: AppState = { ...current, ...incoming };
  const openId = next.tl?.id;
  const derived: Partial<AppState> = {};
  derived.proposal = openOne(next.proposals, openId);
  derived.draft = openOne(next.drafts, openId);
  derived.onScreen = next.original ? undefined : derived.draft ?? derived.proposal;
  derived.shown = withPreview(derived.onScreen?.after ?? next.tl, next.preview);
  return Object.assign(next, derived);
}

type Listener = () => void;

let state = initialState();
const listeners = new Set<Listener>();

export function readNow(): AppState {
  return state;
}

export function merge(partial: Partial<AppState>): void {
  state = mergeInto(state, partial);
  for (const listener of listeners) listener();
}

export function subscribe(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useApp<T>(selector: (s: AppState) => T): T {
  return useSyncExternalStore(subscribe, () => selector(state));
}

export function preview(clip?: string, patch: Partial<Clip> = {}): void {
  merge({ preview: clip ? { clip, patch } : undefined });
}

// The timeline as the artist sees it without the preview overlay.
export function seenTimeline(s: AppState = state): Timeline | undefined {
  if (s.original) return s.tl;
  return s.onScreen?.after ?? s.tl;
}

// Replaces the element with the same key in place, else adds the new one
// (first for jobs and background work, last elsewhere).
export function upsert<T extends Json>(list: readonly T[], item: T, key: "id" | "name" = "id", first = false): T[] {
  const at = list.findIndex((e) => e[key] === item[key]);
  if (at >= 0) return list.map((e, i) => (i === at ? item : e));
  return first ? [item, ...list] : [...list, item];
}

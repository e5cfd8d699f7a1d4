// The plug-ins the backend found on this machine, one list per kind, asked
// once for the page and shared by every plug-in section of that kind.
import { useEffect, useSyncExternalStore } from "react";
import { leftProject, post } from "../state/requests";
import { useApp } from "../state/store";

export interface PluginParam {
  name: string;
  label: string;
  kind: string;
  default?: unknown;
  min?: number[];
  max?: number[];
  choices?: string[];
}

export interface PluginInfo {
  id: string;
  name: string;
  group: string;
  error?: string;
  params: PluginParam[];
}

interface RawParam {
  name?: string;
  label?: string;
  kind?: string;
  units?: string;
  default?: unknown;
  min?: number | number[];
  max?: number | number[];
  choices?: string[];
}

interface RawPlugin {
  id?: string;
  name?: string;
  group?: string;
  vendor?: string;
  error?: string;
  params?: RawParam[];
}

const bounds = (b: number | number[] | undefined): number[] | undefined => (b === undefined || Array.isArray(b) ? b : [b]);

// Sound plug-ins name their maker and units and give single bounds; both
// kinds leave here in one shape.
export function normalPlugin(raw: RawPlugin, sound: boolean): PluginInfo {
  const params = (raw.params ?? []).map((p): PluginParam => {
    const label = p.label || p.name || "";
    return {
      name: p.name ?? "",
      label: sound && p.units ? `${label} (${p.units})` : label,
      kind: p.kind ?? "",
      default: p.default,
      min: bounds(p.min),
      max: bounds(p.max),
      choices: p.choices,
    };
  });
  return {
    id: raw.id ?? "",
    name: raw.name ?? "",
    group: (sound ? raw.vendor || raw.group : raw.group) ?? "",
    error: raw.error || undefined,
    params,
  };
}

interface Shared {
  list: PluginInfo[] | null;
  asked: boolean;
  // Only the latest request's answer lands.
  latest: number;
}

const fresh = (): Shared => ({ list: null, asked: false, latest: 0 });
const shared: Record<"ofx" | "sound", Shared> = { ofx: fresh(), sound: fresh() };
const watchers = new Set<() => void>();
const kindOf = (sound: boolean) => (sound ? "sound" : "ofx");

function changed(): void {
  for (const watcher of watchers) watcher();
}

async function ask(sound: boolean, rescan: boolean): Promise<void> {
  const place = shared[kindOf(sound)];
  place.asked = true;
  const mine = ++place.latest;
  let list: PluginInfo[];
  try {
    const answer = await post<{ status?: string; result?: { plugins?: RawPlugin[] } }>(
      `ops/${sound ? "audio.plugins" : "effect.plugins"}`,
      rescan ? { rescan: true } : {},
    );
    list = answer?.status === "ok" ? (answer.result?.plugins ?? []).map((p) => normalPlugin(p, sound)) : [];
  } catch (error) {
    // The next project's page asks again.
    if (leftProject(error)) {
      if (mine === place.latest) place.asked = false;
      return;
    }
    list = [];
  }
  if (mine !== place.latest) return;
  place.list = list;
  changed();
}

export function forgetPluginLists(): void {
  for (const place of Object.values(shared)) Object.assign(place, fresh(), { latest: place.latest + 1 });
  changed();
}

// The list (null until it has come) and a way to scan the machine again.
export function usePluginList(sound: boolean): { list: PluginInfo[] | null; lookAgain: () => void } {
  const open = useApp((s) => s.project !== undefined);
  const list = useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => shared[kindOf(sound)].list,
  );
  useEffect(() => {
    if (open && !shared[kindOf(sound)].asked) void ask(sound, false);
  }, [open, sound]);
  return { list, lookAgain: () => void ask(sound, true) };
}

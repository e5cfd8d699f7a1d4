// The view store: what the editor shows, with the part kept per project.
import { useSyncExternalStore } from "react";
import { onSwitch } from "../loading/project";
import { onRunsRead } from "../loading/runs";
import { projectId } from "../state/address";
import { readNow, subscribe, type Json } from "../state/store";
import type { ValueSignal } from "../lib/value-signal";
import { pageKey, storedPage, type PageName } from "../state/stored-page";

export { pageKey, type PageName };

// A picked edit: one side of a clip, or the cut that ends it ("roll").
export interface Edge {
  clip: string;
  side: "head" | "tail" | "roll";
}

export interface ViewState {
  page: PageName;
  src?: string;
  srcIn?: number;
  srcOut?: number;
  recIn?: number;
  recOut?: number;
  sel: string[];
  edge?: Edge;
  tool: "select" | "trim" | "blade";
  snap: boolean;
  active: "source" | "record";
  // The destination tracks of source edits; null sends none.
  v: string | null;
  a: string | null;
  thread?: string;
  ppf: number;
  pv: number;
}


export const perProject = ["page", "src", "srcIn", "srcOut", "recIn", "recOut", "sel", "edge", "thread", "ppf"] as const;

export function initialView(): ViewState {
  return { page: storedPage(), sel: [], tool: "select", snap: true, active: "record", v: "V1", a: "A1", ppf: 0, pv: 0 };
}

let state = initialView();
const watchers = new Set<() => void>();

export function viewNow(): ViewState {
  return state;
}

export function setView(change: Partial<ViewState> | ((s: ViewState) => Partial<ViewState>)): void {
  const partial = typeof change === "function" ? change(state) : change;
  state = { ...state, ...partial };
  if (partial.page !== undefined) {
    try {
      localStorage.setItem(pageKey, partial.page);
    } catch {
      // The page is only remembered for the next start.
    }
  }
  for (const watcher of watchers) watcher();
}

export function useView<T>(selector: (s: ViewState) => T): T {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => selector(state),
  );
}

export function setThread(id: string | undefined): void {
  setView({ thread: id });
}

// The viewers' players, registered while each viewer is mounted; the
// transport is what the keys drive.
export interface Player {
  // The shown frame: fractional while playing, whole once stopped.
  clock: ValueSignal<number>;
  readonly playing: boolean;
  // The length of the shown timeline, and one second in whole frames.
  readonly frames: number;
  readonly second: number;
  play(rate?: number): void;
  stop(): void;
  toggle(): void;
  shuttle(direction: 1 | -1): void;
  seek(frame: number): void;
  step(frames: number): void;
}

export const players: { source?: Player; record?: Player } = {};

export function registerPlayer(slot: "source" | "record", player: Player | undefined): void {
  players[slot] = player;
  setView((s) => ({ pv: s.pv + 1 }));
}

export function activePlayer(): Player | undefined {
  return players[state.active];
}

// The record player for the source player, else the source player.
export function otherPlayer(player: Player | undefined): Player | undefined {
  return player !== undefined && player === players.source ? players.record : players.source;
}

const saved = new Map<string, Partial<ViewState>>();

function keptFields(s: ViewState): Partial<ViewState> {
  const out: Partial<ViewState> = {};
  for (const field of perProject) (out as Record<string, unknown>)[field] = s[field];
  return out;
}

export function switchView(previous: string | undefined, next: string | undefined): void {
  if (previous !== undefined) saved.set(previous, keptFields(state));
  const cleared: Partial<ViewState> = {
    src: undefined, srcIn: undefined, srcOut: undefined, recIn: undefined, recOut: undefined,
    sel: [], edge: undefined, thread: undefined, ppf: 0,
  };
  setView({ ...cleared, ...(next !== undefined ? saved.get(next) : undefined) });
}

// A closed project opens again with a fresh view.
export function forgetView(project: string): void {
  saved.delete(project);
}

onSwitch(switchView);

const runsSeen = new Set<string>();

// The first read of a project's runs in this page brings back its latest
// conversation on the open timeline, unless one is already shown. The runs
// may come before the timeline does.
export function showLatestThread(runs: readonly Json[]): void {
  const project = projectId();
  if (project === undefined || runsSeen.has(project)) return;
  runsSeen.add(project);
  const show = (timeline: string) => {
    if (projectId() !== project || state.thread !== undefined) return;
    const latest = runs.filter((r) => r.timeline === timeline).at(-1);
    if (typeof latest?.thread === "string") setThread(latest.thread);
  };
  const open = readNow().tl?.id;
  if (open) return show(open);
  const stop = subscribe(() => {
    const id = readNow().tl?.id;
    if (!id) return;
    stop();
    show(id);
  });
}

onRunsRead(showLatestThread);

// First-use hints: which one a change of the app state calls for, and the
// store of the one shown. Each shows at most once per machine: it counts as
// seen the moment it shows.
import { translate } from "../i18n/language";
import { createStore } from "../kit/page-store";
import { keepable } from "../app/proposal-actions";
import { markHintSeen } from "../loading/actions";
import { subscribe, readNow, type AppState } from "../state/store";

export type HintName = "proposal" | "clip";

export interface HintState {
  on?: HintName;
  run: number;
}

const hints = createStore<HintState>({ run: 0 });

export const hintNow = hints.get;
export const useHint = hints.use;

export function showHint(name: HintName): void {
  hints.set({ on: name, run: hints.get().run + 1 });
  markHintSeen(name).catch(() => undefined);
}

export function hideHint(name?: HintName): void {
  const hint = hints.get();
  if (hint.on === undefined || (name !== undefined && hint.on !== name)) return;
  hints.set({ run: hint.run });
}

const clipCount = (s: AppState) => (Array.isArray(s.tl?.clips) ? s.tl.clips.length : 0);

export function nextHint(state: AppState, previous: AppState): HintName | undefined {
  const seen = state.app?.hints_seen;
  if (!Array.isArray(seen)) return undefined;
  if (keepable(state) && !keepable(previous) && !seen.includes("proposal")) return "proposal";
  if (
    !state.proposal &&
    !state.draft &&
    state.tl !== undefined &&
    state.tl.id === previous.tl?.id &&
    clipCount(previous) === 0 &&
    clipCount(state) > 0 &&
    !seen.includes("clip")
  )
    return "clip";
  return undefined;
}

export function watchHints(): () => void {
  let previous = readNow();
  return subscribe(() => {
    const state = readNow();
    const before = previous;
    previous = state;
    if (!keepable(state)) hideHint("proposal");
    if (hints.get().on !== undefined) return;
    const next = nextHint(state, before);
    if (next) showHint(next);
  });
}

export function hintText(name: HintName, lite: boolean): string {
  if (name === "proposal") return translate("Keep the proposal with {Ctrl+Enter}, or discard it with {Ctrl+Backspace}.");
  return lite
    ? translate("{Space} plays it. Drag a clip to move it, and the rest close up.")
    : translate("{Space} plays it, {Ctrl+B} cuts at the playhead.");
}

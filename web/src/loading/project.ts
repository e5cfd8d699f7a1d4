// Switching the project a page shows: answers still under way for the old
// project never land, and a project seen before shows its cached data at once.
import { projectId, setProject } from "../state/address";
import { closeStream } from "./events";
import { forgetReloaders, newQueue, post, raiseGeneration } from "../state/requests";
import { cachedSet, merge, readNow, resetSet, type AppState } from "../state/store";

type SwitchListener = (previous: string | undefined, next: string | undefined) => void;

const cache = new Map<string, Partial<AppState>>();
const switchListeners = new Set<SwitchListener>();

export function onSwitch(listener: SwitchListener): () => void {
  switchListeners.add(listener);
  return () => switchListeners.delete(listener);
}

export function switchProject(next: string | undefined): void {
  const previous = projectId();
  if (next === previous) return;
  if (previous !== undefined) cache.set(previous, cachedSet(readNow()));
  raiseGeneration();
  newQueue();
  forgetReloaders();
  for (const listener of switchListeners) listener(previous, next);
  setProject(next);
  closeStream();
  merge({ ...resetSet(), ...(next !== undefined ? cache.get(next) : undefined), original: false, preview: undefined });
  if (next !== undefined) post("focus", {}).catch(warnFocusOnce);
}

// The backend only learns which project is in front; a failure is worth one
// warning for the page's life, not one per switch.
let focusWarned = false;
function warnFocusOnce(error: unknown): void {
  if (focusWarned) return;
  focusWarned = true;
  console.warn("the backend was not told which project is in front", error);
}

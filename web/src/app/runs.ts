// The project's agent runs and proposals as the event stream keeps them:
// run events carry only the steps from `from` on, merged into the stored run.
import { coalescing, get } from "./requests";
import { merge, type Json, type Proposal } from "./store";

// The incoming run with the stored steps before `from`; undefined when the
// stored run does not hold that many steps, so the caller reads them all.
export function mergeRunEvent(stored: Json | undefined, incoming: Json, from: number): Json | undefined {
  if (from === 0) return incoming;
  const steps = stored?.steps;
  if (!Array.isArray(steps) || steps.length < from) return undefined;
  const merged: Json = { ...incoming, steps: [...steps.slice(0, from), ...((incoming.steps as unknown[]) ?? [])] };
  if (Array.isArray(stored?.images) && stored.images.length > 0) merged.images = stored.images;
  return merged;
}

export const reloadRuns = coalescing(async () => {
  const answer = await get<Json[]>("agent/runs");
  merge({ runs: Array.isArray(answer) ? answer : [] });
});

export const reloadProposals = coalescing(async () => {
  const answer = await get<Proposal[]>("proposals?all=1&drafts=1");
  const list = Array.isArray(answer) ? answer : [];
  merge({ proposals: list.filter((p) => !p.draft), drafts: list.filter((p) => p.draft) });
});

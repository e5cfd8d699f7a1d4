// What the chat needs of the house agent's credits: the shared usage kept
// current and the guess of a turn's cost at the chosen effort.
import { houseAgent } from "../agents/agent-labels";
import { runOver } from "../lib/status";
import { chosenEffort, type Harness, type ModelChoice } from "../loading/runs";
import { useChatPref } from "../state/chat-prefs";
import { useApp } from "../state/store";
import type { Guess } from "./credits";
import { useCreditsWatch, useEstimates } from "./usage-watch";

export function useHouseCredits(
  harnesses: readonly Harness[],
  model: ModelChoice | undefined,
): { guess?: Guess; guesses: Record<string, Guess> } {
  const house = harnesses.find((h) => h.id === houseAgent);
  const finished = useApp((s) => s.runs.filter((r) => r.agent === houseAgent && runOver(String(r.status ?? ""))).length);
  const project = useApp((s) => String(s.project?.id ?? ""));
  const effortPref = useChatPref("effort");
  const ready = house?.status === "ready";
  useCreditsWatch(house !== undefined, finished);
  const guesses = useEstimates(ready, project, finished);
  return { guess: ready ? guesses[chosenEffort(model, effortPref)] : undefined, guesses };
}

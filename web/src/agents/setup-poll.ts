// The outside agents' set-up records, read while a list or picker shows
// them, and the actions on one agent.
import { useEffect, useSyncExternalStore } from "react";
import { saveChatPrefs } from "../state/chat-prefs";
import { listen, rerunsOn } from "../loading/events";
import { coalescing, get, post } from "../state/requests";
import { readAgents } from "../loading/runs";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import type { AgentSetup, SetupAction } from "./agent-labels";

export const setupPollMs = 10_000;

let records: AgentSetup[] | undefined;
const watchers = new Set<() => void>();

// One read at a time; one asked during a read is done once after it.
export const readSetups = coalescing(async () => {
  const answer = await get<AgentSetup[]>("agents/setup");
  if (!Array.isArray(answer)) return;
  records = answer;
  for (const watcher of watchers) watcher();
});

// A missed read leaves the records as they were; the next one catches up.
const readQuietly = () => readSetups().catch(() => undefined);

// The records, undefined until the first read answered.
export function useAgentSetups(): AgentSetup[] | undefined {
  useEffect(() => {
    void readQuietly();
    const timer = setInterval(readQuietly, setupPollMs);
    const stop = listen((event) => {
      if (rerunsOn(event)) void readQuietly();
    });
    return () => {
      clearInterval(timer);
      stop();
    };
  }, []);
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => records,
  );
}

export async function setupAction(id: string, action: SetupAction): Promise<void> {
  try {
    await post(`agents/${encodeURIComponent(id)}/${action}`, {});
  } catch (error) {
    notifyFailure(error, translate("That did not work"));
  }
  await readQuietly();
  if (action === "default") await readAgents().catch((error) => notifyFailure(error, translate("The agent list could not be read")));
}

// The chat starts with this agent from now on, here and in the backend.
export function makeDefault(id: string): Promise<void> {
  saveChatPrefs({ harness: id });
  return setupAction(id, "default");
}

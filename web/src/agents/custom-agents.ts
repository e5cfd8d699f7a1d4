// Adding an agent the artist names: its command goes to the backend as one
// argument vector, and the agent list is read again.
import { getOffered, post } from "../app/requests";
import { merge, type Json } from "../app/store";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";

export const chatPrefsKey = "tulvo-editor:chat-prefs";

// Nothing changes while the backend offers no agent list.
export async function readAgents(): Promise<void> {
  const answer = await getOffered<Json>("agents");
  if (answer === undefined) return;
  const harnesses = Array.isArray(answer?.harnesses) ? (answer.harnesses as Json[]) : [];
  merge({
    harnesses,
    defaultHarness: typeof answer?.default === "string" ? answer.default : "",
    hasAgent: harnesses.some((h) => h.status === "ready"),
  });
}

// The new agent's id.
export async function addCustomAgent(name: string, command: string, args: string[]): Promise<string> {
  const answer = await post<{ id?: string }>("agents", { name, command, args });
  // The agent is added even when the list is not read again.
  await readAgents().catch((error) => notifyFailure(error, translate("The agent list could not be read")));
  return typeof answer?.id === "string" ? answer.id : "";
}

// The chosen agent for the next conversation.
export function chooseHarness(id: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    const prefs = JSON.parse(storage?.getItem(chatPrefsKey) ?? "{}");
    const next = prefs && typeof prefs === "object" && !Array.isArray(prefs) ? prefs : {};
    storage?.setItem(chatPrefsKey, JSON.stringify({ ...next, harness: id }));
  } catch {
    storage?.setItem(chatPrefsKey, JSON.stringify({ harness: id }));
  }
}

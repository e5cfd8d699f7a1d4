// Adding an agent the artist names: its command goes to the backend as one
// argument vector, and the agent list is read again.
import { post } from "../state/requests";
import { readAgents } from "../loading/runs";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";

// The new agent's id.
export async function addCustomAgent(name: string, command: string, args: string[]): Promise<string> {
  const answer = await post<{ id?: string }>("agents", { name, command, args });
  // The agent is added even when the list is not read again.
  await readAgents().catch((error) => notifyFailure(error, translate("The agent list could not be read")));
  return typeof answer?.id === "string" ? answer.id : "";
}

// Where an offer to ask the agent leads while that agent can't work yet: to
// what sets it up, not to a chat box that can't send.
import { askSignIn } from "../account/account-store";
import type { Harness } from "../loading/runs";
import { openSheet } from "../sheets/sheet-store";
import { houseAgent } from "./agent-labels";
import { askClaudeCard } from "./claude-card";

// Unknown until the agents are listed, so nothing is offered in their place.
export const waitsForSetup = (agent: Harness | undefined): agent is Harness => agent !== undefined && agent.status !== "ready";

export function leadToSetup(agent: Harness): void {
  if (agent.id === houseAgent) {
    if (agent.status === "signin") askSignIn();
    else openSheet("agents");
  } else if (agent.id === "claude") askClaudeCard();
  else openSheet("agents");
}

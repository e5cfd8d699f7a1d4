// The proposal's actions, as the bar and the cards offer them.
import type { ReactElement } from "react";
import {
  askToRedoMisfits, discardWithConfirmation, keepFittingWithNotice, keepWithNotice, proposalThread,
} from "../app/proposal-actions";
import { merge, useApp, type Proposal } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { useOpenPanels } from "../view/dock";
import { useView } from "../view/view";
import { agentName, discardTip, keepTip } from "./summary";

// While the bar shows, the chat's cards leave the actions to it.
export function useBarVisible(): boolean {
  const lite = useApp((s) => s.app?.mode === "lite");
  const page = useView((s) => s.page);
  const panels = useOpenPanels("edit");
  return !lite && page === "edit" && panels.includes("timeline");
}

// Flips between the timeline with the proposal on it and without.
export function OriginalSwitch({ draft, shown, show }: { draft: boolean; shown: boolean; show: (original: boolean) => void }): ReactElement {
  const label = shown ? translate("Show original") : draft ? translate("Show draft") : translate("Show proposal");
  return (
    <Button size="sm" variant="quiet" tip={label} tipKey="Ctrl+'" onClick={() => show(shown)}>
      {label}
    </Button>
  );
}

export function KeepDiscard({ proposal }: { proposal: Proposal }): ReactElement {
  return (
    <>
      <Button size="sm" variant="quiet" tip={discardTip(proposal)} tipKey="Ctrl+Backspace" onClick={() => discardWithConfirmation(proposal.id)}>
        {translate("Discard")}
      </Button>
      <Button size="sm" variant="primary" tip={keepTip(proposal)} tipKey="Ctrl+Enter" onClick={() => void keepWithNotice(proposal.id)}>
        {translate("Keep")}
      </Button>
    </>
  );
}

export function useAgentName(proposal: Proposal): string {
  return useApp((s) => agentName(proposal, s.runs, s.harnesses));
}

export function StaleActions({ proposal }: { proposal: Proposal }): ReactElement {
  const thread = useApp((s) => proposalThread(proposal, s.runs));
  const agent = useAgentName(proposal) || translate("the agent");
  return (
    <>
      <Button size="sm" variant="quiet" tip={translate("Discard the proposal")} onClick={() => discardWithConfirmation(proposal.id)}>
        {translate("Discard")}
      </Button>
      {thread && (
        <Button
          size="sm"
          variant="quiet"
          tip={translate("Starts a turn that redoes these on the timeline as it is now")}
          onClick={() => void askToRedoMisfits(proposal)}
        >
          {translate("Ask {agent} to redo", { agent })}
        </Button>
      )}
      <Button size="sm" variant="primary" tip={translate("Keeps the edits that still fit, as one step")} onClick={() => void keepFittingWithNotice(proposal.id)}>
        {translate("Keep the rest")}
      </Button>
    </>
  );
}

export const showOriginal = (original: boolean) => merge({ original });

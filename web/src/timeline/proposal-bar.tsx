// The bar under the timeline's tool bar while an agent's or a script's
// proposal lies over the timeline: what it is, what it touches, and keep,
// discard or look at the original.
import type { ReactElement } from "react";
import { openThread } from "../app/ask-agent";
import { isBusy, keepable, proposalThread } from "../app/proposal-actions";
import { useApp, type Proposal } from "../state/store";
import { translate } from "../i18n/language";
import { Button, withTip } from "../kit/controls";
import { classList } from "../kit/small";
import { KeepDiscard, OriginalSwitch, StaleActions, showOriginal, useAgentName } from "../proposal/proposal-buttons";
import { barSummary, labelOf, misfitCount, misfitList } from "../proposal/summary";
import css from "../proposal/proposal.module.css";

function AgentPart({ proposal }: { proposal: Proposal }): ReactElement | null {
  const name = useAgentName(proposal);
  if (!name) return null;
  return (
    <>
      {withTip(<span className={css.agent}>{name}</span>, { tip: name })}
      <span aria-hidden>·</span>
    </>
  );
}

function Details({ proposal }: { proposal: Proposal }): ReactElement {
  const thread = useApp((s) => proposalThread(proposal, s.runs));
  return (
    <Button size="sm" variant="quiet" onClick={() => openThread(thread)}>
      {translate("Details")}
    </Button>
  );
}

function StaleBar({ proposal }: { proposal: Proposal }): ReactElement {
  const busy = useApp((s) => isBusy(proposal, s));
  return (
    <div className={classList(css.bar, css.barStale)} role="region" aria-label={translate("Proposal")}>
      <div className={css.row}>
        <span className={classList(css.kind, css.staleKind)}>{translate("Proposal")}</span>
        <AgentPart proposal={proposal} />
        <span className={css.label}>{labelOf(proposal) || translate("The agent’s proposal")}</span>
        <span className={css.summary}>{misfitCount(proposal)}</span>
      </div>
      <div className={css.actions}>
        <Details proposal={proposal} />
        {!busy && <StaleActions proposal={proposal} />}
      </div>
      <ul className={css.misfits}>
        {misfitList(proposal).map((line, i) => <li key={i}>{line}</li>)}
      </ul>
    </div>
  );
}

export function ProposalBar(): ReactElement | null {
  const proposal = useApp((s) => s.proposal);
  const draft = useApp((s) => s.draft);
  const original = useApp((s) => s.original);
  const live = useApp((s) => s.tl);
  const actionable = useApp((s) => keepable(s));
  const stale = useApp((s) => s.proposals.find((p) => p.timeline === s.tl?.id && p.status === "stale"));
  const shown = draft ?? proposal;
  if (!shown) return stale ? <StaleBar proposal={stale} /> : null;
  const kind = original ? translate("Original") : draft ? translate("Draft") : translate("Proposal");
  const label = labelOf(shown) || (proposal ? labelOf(proposal) : "") || (draft ? translate("The agent’s draft") : translate("The agent’s proposal"));
  return (
    <div className={css.bar} role="region" aria-label={translate("Proposal")} data-original={original ? "" : undefined}>
      <div className={css.row}>
        <span className={css.kind}>{kind}</span>
        <AgentPart proposal={shown} />
        <span className={css.label}>{label}</span>
        <span className={css.summary}>{barSummary(shown, live)}</span>
      </div>
      <div className={css.actions}>
        <OriginalSwitch draft={draft !== undefined} shown={!original} show={showOriginal} />
        <Details proposal={shown} />
        {actionable && <KeepDiscard proposal={actionable} />}
      </div>
    </div>
  );
}

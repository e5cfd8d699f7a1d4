// The card that closes an agent's turn in the chat, and the cards of script
// proposals nobody asked for.
import type { ReactElement } from "react";
import { checkLine } from "../edits/check-words";
import { batchesOf, isBusy } from "../app/proposal-actions";
import { merge, readNow, useApp, type AppState, type Json, type Proposal } from "../state/store";
import { openTimeline, redoEdit, undoEdit } from "../loading/timelines";
import { translate } from "../i18n/language";
import { Button, Icon } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import type { IconName } from "../kit/icons";
import { classList } from "../kit/small";
import { KeepDiscard, OriginalSwitch, StaleActions, useAgentName, useBarVisible } from "./proposal-buttons";
import { effectsSummary, labelOf, misfitCount, misfitList, shownReasons } from "./summary";
import css from "./proposal.module.css";

const active = (p: Proposal) => p.status === "open" || p.status === "stale";

const past: Record<string, { icon: IconName; word: () => string }> = {
  undone: { icon: "undo", word: () => translate("Taken back") },
  kept: { icon: "check", word: () => translate("Kept") },
  discarded: { icon: "x", word: () => translate("Discarded") },
};

function PastLine({ proposal }: { proposal: Proposal }): ReactElement | null {
  const undoLabel = useApp((s) => s.history?.undo);
  const redoLabel = useApp((s) => s.history?.redo);
  const agent = useAgentName(proposal);
  const how = past[proposal.status ?? ""];
  if (!how) return null;
  const label = labelOf(proposal);
  const text = [how.word(), agent, label].filter((part) => part !== "").join(" · ");
  return (
    <div className={css.past}>
      <Icon name={how.icon} />
      <span className={css.pastText}>{text}</span>
      {proposal.status === "kept" && label !== "" && label === undoLabel && (
        <Button size="sm" variant="quiet" icon="undo" onClick={() => void undoEdit()}>
          {translate("Go back to before this")}
        </Button>
      )}
      {proposal.status === "undone" && label !== "" && label === redoLabel && (
        <Button size="sm" variant="quiet" icon="redo" onClick={() => void redoEdit()}>
          {translate("Put it back")}
        </Button>
      )}
    </div>
  );
}

// Shows the proposal over its timeline, opening that timeline first when
// another one is on screen.
async function showProposal(p: Proposal): Promise<void> {
  try {
    if (p.timeline && p.timeline !== readNow().tl?.id) await openTimeline(p.timeline);
    merge({ original: false });
  } catch (error) {
    notifyFailure(error, translate("The timeline could not be opened"));
  }
}

function newProblems(p: Proposal): Array<{ id: string; msg: string }> {
  const found = (p.checks as { new?: unknown } | undefined)?.new;
  if (!Array.isArray(found)) return [];
  return found.filter((f): f is { id: string; msg: string } => typeof f?.msg === "string");
}

interface CardProps {
  proposal: Proposal;
  // Whether its run ended unfinished: failed or cancelled.
  unfinished?: boolean;
  // Who made it, when the proposal names no agent.
  fallbackName: string;
}

export function ProposalCard({ proposal, unfinished, fallbackName }: CardProps): ReactElement | null {
  const live = useApp((s) => s.tl);
  const onScreen = useApp((s) => s.onScreen?.id === proposal.id);
  const busy = useApp((s) => isBusy(proposal, s));
  const draftOpen = useApp((s) => s.draft !== undefined);
  const barVisible = useBarVisible();
  const agent = useAgentName(proposal);
  if (!active(proposal)) return <PastLine proposal={proposal} />;
  const stale = proposal.status === "stale";
  const open = proposal.status === "open";
  const head = [translate("Proposal"), agent || fallbackName];
  if (stale) head.push(misfitCount(proposal));
  else if (unfinished) head.push(translate("left unfinished"));
  const label = labelOf(proposal);
  const yours = batchesOf(proposal).filter((b) => b.by === "you");
  const reasons = shownReasons(proposal.why, label);
  const problems = newProblems(proposal);
  return (
    <article className={classList(css.card, stale && css.cardStale)} aria-label={translate("Proposal")}>
      <div className={css.head}>{head.join(" · ")}</div>
      {label && <h4 className={css.heading}>{label}</h4>}
      {open && <div>{effectsSummary(proposal, live)}</div>}
      {stale && (
        <ul className={css.lines}>
          {misfitList(proposal).map((line, i) => <li key={i}>{line}</li>)}
        </ul>
      )}
      {open && yours.length > 0 && (
        <ul className={css.lines}>
          {yours.map((b, i) => <li key={i}>{translate("You · {step}", { step: b.label ?? "" })}</li>)}
        </ul>
      )}
      {reasons.length > 0 && (
        <ul className={css.lines}>
          {reasons.map((line, i) => <li key={i}>{line}</li>)}
        </ul>
      )}
      {open && problems.length > 0 && (
        <ul className={css.lines}>
          {problems.map((f, i) => (
            <li key={`${f.id}:${i}`} className={css.problem}>
              <Icon name="circle-alert" />
              <span>{checkLine(f)}</span>
            </li>
          ))}
        </ul>
      )}
      <div className={css.cardActions}>
        {open && (
          <OriginalSwitch
            draft={false}
            shown={onScreen}
            show={(original) => (original ? merge({ original: true }) : void showProposal(proposal))}
          />
        )}
        {stale && !busy && !barVisible && <StaleActions proposal={proposal} />}
        {open && !barVisible && !draftOpen && !busy && <KeepDiscard proposal={proposal} />}
      </div>
    </article>
  );
}

// Active script proposals of the timeline on screen that no run made.
export function looseProposals(s: Pick<AppState, "proposals" | "runs" | "tl">): Proposal[] {
  const named = new Set(s.runs.map((r: Json) => r.proposal).filter((id) => typeof id === "string"));
  return s.proposals.filter(
    (p) => active(p) && !p.draft && p.timeline === s.tl?.id && !p.run && !named.has(p.id),
  );
}

export function LooseProposals({ className }: { className?: string }): ReactElement | null {
  const proposals = useApp((s) => s.proposals);
  const runs = useApp((s) => s.runs);
  const tl = useApp((s) => s.tl);
  const barVisible = useBarVisible();
  if (barVisible) return null;
  const loose = looseProposals({ proposals, runs, tl });
  if (loose.length === 0) return null;
  return (
    <div className={className} data-testid="loose-proposals">
      {loose.map((p) => <ProposalCard key={p.id} proposal={p} fallbackName={translate("Your script")} />)}
    </div>
  );
}

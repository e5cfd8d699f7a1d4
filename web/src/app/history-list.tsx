// The History panel: the steps of the timeline on screen, newest first, with
// Undo, Redo and going back to any state the backend still keeps.
import type { ReactElement } from "react";
import { formats, plural, translate } from "../i18n/language";
import { Button, Fault, withTip } from "../kit/controls";
import { classList } from "../kit/small";
import type { StepInfo } from "../lib/records";
import { authorOf, canGoBack } from "./authors";
import { useApp, type Proposal } from "../state/store";
import { goBackTo, readHistory, redoEdit, undoEdit } from "../loading/timelines";
import css from "./history-list.module.css";

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function hasOwnBatch(proposal: Proposal | undefined): boolean {
  return listOf(proposal?.batches).some((b) => (b as { by?: unknown })?.by === "you");
}

function hasUndone(proposal: Proposal | undefined): boolean {
  return listOf(proposal?.undone).length > 0;
}

function shownTime(time: string): string | undefined {
  const at = new Date(time);
  return Number.isNaN(at.getTime()) ? undefined : formats.time(at);
}

function stepLine(step: StepInfo): string {
  const parts = [authorOf(step)];
  if (step.yours) parts.push(plural(step.yours, "with your edit", "with your {n} edits", { n: step.yours }));
  const time = shownTime(step.time);
  if (time) parts.push(time);
  return parts.join(" · ");
}

function StepRow({ step, current, reachable }: { step: StepInfo; current: boolean; reachable: boolean }): ReactElement {
  const body = (
    <>
      <span className={css.label}>{step.label}</span>
      <span className={css.line}>{stepLine(step)}</span>
    </>
  );
  if (!reachable) {
    return (
      <li className={classList(css.step, current && css.current)} aria-current={current ? "step" : undefined}>
        {body}
      </li>
    );
  }
  const button = (
    <button type="button" className={classList(css.step, css.reachable)} onClick={() => void goBackTo(step)}>
      {body}
    </button>
  );
  return <li>{withTip(button, { tip: translate("Go back to here"), side: "left" })}</li>;
}

export function HistoryList(): ReactElement {
  const history = useApp((s) => s.history);
  const fault = useApp((s) => s.historyFault);
  const onScreen = useApp((s) => s.onScreen);
  const steps = history?.steps ?? [];
  const canUndo = Boolean(history?.undo) || hasOwnBatch(onScreen);
  const canRedo = Boolean(history?.redo) || hasUndone(onScreen);
  return (
    <div className={css.panel} role="region" aria-label={translate("History")}>
      <div className={css.actions}>
        <Button
          size="sm"
          icon="undo"
          disabled={!canUndo}
          tip={history?.undo ? translate("Undo {what}", { what: history.undo }) : undefined}
          tipKey="Ctrl+Z"
          onClick={() => void undoEdit()}
        >
          {translate("Undo")}
        </Button>
        <Button
          size="sm"
          icon="redo"
          disabled={!canRedo}
          tip={history?.redo ? translate("Redo {what}", { what: history.redo }) : undefined}
          tipKey="Ctrl+Shift+Z"
          onClick={() => void redoEdit()}
        >
          {translate("Redo")}
        </Button>
      </div>
      {fault && (
        <div className={css.fault}>
          <Fault text={fault} />
          <Button size="sm" variant="quiet" onClick={() => void readHistory()}>
            {translate("Try again")}
          </Button>
        </div>
      )}
      {steps.length === 0 ? (
        !fault && <p className={css.note}>{translate("Edits you make show here, newest first.")}</p>
      ) : (
        <ol className={css.steps}>
          {[...steps].reverse().map((step) => (
            <StepRow key={step.rev} step={step} current={step.rev === history?.revision} reachable={canGoBack(history, step.rev)} />
          ))}
        </ol>
      )}
    </div>
  );
}

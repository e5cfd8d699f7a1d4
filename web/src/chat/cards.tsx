// The cards on which the artist answers the agent: permission requests,
// questions and plans. An answer goes to the run's ask route; the card's
// closed look comes from the step alone, so a reload shows the same.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button, Icon } from "../kit/controls";
import { notify } from "../kit/notices";
import { answerRun } from "../loading/runs";
import type { Json } from "../state/store";
import { Prose } from "./prose-view";
import type { Step } from "./steps";
import css from "./chat.module.css";

const failed = () => notify(translate("That did not work"), { bad: true });

interface CardProps {
  run: Json;
  step: Step;
  open: boolean;
  agentName?: string;
}

// Sends one answer, keeping the card's buttons off while it goes.
function useAnswer(run: Json, step: Step): [boolean, (option: string, extra?: Json) => Promise<void>] {
  const [busy, setBusy] = useState(false);
  const send = async (option: string, extra: Json = {}) => {
    setBusy(true);
    try {
      await answerRun(String(run.id), step.id ?? "", option, extra);
    } catch {
      failed();
      setBusy(false);
    }
  };
  return [busy, send];
}

interface AskOption {
  id: string;
  name?: string;
  kind?: string;
}

function kindLabel(kind: string | undefined): string | undefined {
  if (kind === "allow_once") return translate("Allow once");
  if (kind === "allow_always") return translate("Always allow");
  if (kind === "reject_once") return translate("Don’t allow");
  if (kind === "reject_always") return translate("Never allow");
  return undefined;
}

function closedAsk(status: string | undefined, edit: boolean): string {
  if (edit && status === "allow_once") return translate("Went ahead");
  switch (status) {
    case "allow_once":
      return translate("Allowed once");
    case "allow_always":
      return translate("Always allowed");
    case "reject_once":
      return translate("Not allowed");
    case "reject_always":
      return translate("Never allowed");
    case "timed_out":
      return translate("No answer in time, so not allowed");
    default:
      return translate("Not answered");
  }
}

export function PermissionCard({ run, step, open, agentName }: CardProps): ReactElement {
  const [busy, send] = useAnswer(run, step);
  const edit = step.tool === "edit";
  const text = edit
    ? agentName
      ? translate("{name} is ready to change the timeline", { name: agentName })
      : translate("Ready to change the timeline")
    : (step.text ?? "");
  const options = (Array.isArray(step.options) ? step.options : []) as AskOption[];
  const label = (o: AskOption) => {
    if (edit && o.kind === "allow_once") return translate("Go ahead");
    return kindLabel(o.kind) ?? o.name ?? o.id;
  };
  const mark = open ? "dot" : step.status?.startsWith("allow") ? "check" : "x";
  return (
    <div className={css.card} data-card="ask" data-open={open || undefined}>
      <div className={css.cardLine}>
        <Icon name={mark} />
        <span>{text}</span>
      </div>
      {open ? (
        <div className={css.cardActions}>
          {options.map((o) => (
            <Button key={o.id} size="sm" variant={o.kind === "allow_once" ? "primary" : "tone"} disabled={busy} onClick={() => void send(o.id)}>
              {label(o)}
            </Button>
          ))}
        </div>
      ) : (
        <div className={css.dim}>{closedAsk(step.status, edit)}</div>
      )}
    </div>
  );
}

interface QuestionOption {
  label: string;
  description?: string;
  preview?: string;
}

interface Question {
  question: string;
  header?: string;
  options?: QuestionOption[];
  multiSelect?: boolean;
}

// A multi-select answer is its labels joined by ", ".
function toggled(answer: string | undefined, label: string): string {
  const labels = answer ? answer.split(", ") : [];
  const next = labels.includes(label) ? labels.filter((l) => l !== label) : [...labels, label];
  return next.join(", ");
}

export function QuestionCard({ run, step, open }: CardProps): ReactElement {
  const [busy, send] = useAnswer(run, step);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [pointed, setPointed] = useState<QuestionOption | undefined>();
  const questions = (Array.isArray(step.questions) ? step.questions : []) as Question[];
  const recorded = (step.answers ?? {}) as Record<string, string>;
  const complete = questions.every((q) => answers[q.question]);
  return (
    <div className={css.card} data-card="question" data-open={open || undefined}>
      {questions.map((q) => {
        const options = q.options ?? [];
        const preview = (pointed && options.includes(pointed) ? pointed : options.find((o) => o.preview))?.preview;
        return (
          <div key={q.question} className={css.question}>
            <div className={css.cardLine}>
              {q.header && <span className={css.chip}>{q.header}</span>}
              <span>{q.question}</span>
            </div>
            {open ? (
              <>
                <div className={css.options} role="group" aria-label={q.question}>
                  {options.map((o) => {
                    const chosen = q.multiSelect ? (answers[q.question] ?? "").split(", ").includes(o.label) : answers[q.question] === o.label;
                    return (
                      <button
                        key={o.label}
                        type="button"
                        className={css.option}
                        aria-pressed={chosen}
                        onPointerEnter={() => setPointed(o)}
                        onFocus={() => setPointed(o)}
                        onClick={() =>
                          setAnswers((a) => ({ ...a, [q.question]: q.multiSelect ? toggled(a[q.question], o.label) : o.label }))
                        }
                      >
                        <strong>{o.label}</strong>
                        {o.description && <span>{o.description}</span>}
                      </button>
                    );
                  })}
                </div>
                {preview !== undefined && <iframe className={css.preview} sandbox="" srcDoc={preview} title={q.header ?? q.question} />}
              </>
            ) : (
              <div className={css.dim}>{recorded[q.question] || translate("Not answered")}</div>
            )}
          </div>
        );
      })}
      {open && (
        <div className={css.cardActions}>
          <Button size="sm" variant="primary" disabled={busy || !complete} onClick={() => void send("answer", { answers })}>
            {translate("Answer")}
          </Button>
        </div>
      )}
      {!open && step.status === "timed_out" && <div className={css.dim}>{translate("Went with the recommended answer")}</div>}
    </div>
  );
}

function planClosed(status: string | undefined): string {
  if (status === "approved") return translate("Approved");
  if (status === "edited") return translate("Changes asked");
  if (status === "rejected") return translate("Not allowed");
  return translate("Not answered");
}

export function PlanCard({ run, step, open }: CardProps): ReactElement {
  const [busy, send] = useAnswer(run, step);
  const [changing, setChanging] = useState(false);
  const [change, setChange] = useState("");
  const closed = planClosed(step.status);
  return (
    <div className={css.card} data-card="plan" data-open={open || undefined}>
      <div className={css.cardLine}>
        <span className={css.chip}>{translate("Plan")}</span>
      </div>
      <Prose text={step.text ?? ""} />
      {open && changing && (
        <label className={css.change}>
          <span>{translate("What to change")}</span>
          <textarea rows={3} autoFocus value={change} placeholder={translate("What to change")} onChange={(e) => setChange(e.target.value)} />
        </label>
      )}
      {open ? (
        <div className={css.cardActions}>
          {changing ? (
            <>
              <Button size="sm" variant="primary" disabled={busy || !change.trim()} onClick={() => void send("edit", { note: change })}>
                {translate("Send changes")}
              </Button>
              <Button size="sm" disabled={busy} onClick={() => setChanging(false)}>
                {translate("Back")}
              </Button>
            </>
          ) : (
            <>
              <Button size="sm" variant="primary" disabled={busy} onClick={() => void send("approve")}>
                {translate("Approve")}
              </Button>
              <Button size="sm" disabled={busy} onClick={() => setChanging(true)}>
                {translate("Change it")}
              </Button>
            </>
          )}
          <Button size="sm" disabled={busy} onClick={() => void send("reject")}>
            {translate("Don’t allow")}
          </Button>
        </div>
      ) : (
        <div className={css.dim}>{step.note ? `${closed}: ${step.note}` : closed}</div>
      )}
    </div>
  );
}

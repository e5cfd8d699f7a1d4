// One turn of a conversation: the artist's message, then the agent's answer
// from the run's steps, and a footer once the run has ended. Memoised, so a
// clock tick redraws only the running turn.
import { CreditActions } from "../account/credits-badge";
import { spentText } from "../account/credits";
import { Fragment, memo, useState, type ReactElement } from "react";
import { currentLocale, plural, translate } from "../i18n/language";
import { Button, Icon, IconButton, StatusMark } from "../kit/controls";
import { messageText, sentence } from "../kit/failure";
import { notify } from "../kit/notices";
import { askAgent } from "../app/ask-agent";
import { useApp, type Json, type Proposal } from "../state/store";
import { runGoing } from "../lib/status";
import { checkLine } from "../edits/check-words";
import { post } from "../state/requests";
import { ProposalCard } from "../proposal/proposal-card";
import { openSheet } from "../sheets/sheet-store";
import { PermissionCard, PlanCard, QuestionCard } from "./cards";
import { briefRows } from "./found";
import { PictureThumb } from "./picture-view";
import { safePicture } from "./pictures";
import { Prose } from "./prose-view";
import { cardOpen, duration, groupSteps, groupSummary, isDropped, sentOut, type Item, type Step } from "./steps";
import css from "./chat.module.css";

const ms = (time: unknown) => (typeof time === "string" ? Date.parse(time) : NaN);

function Thumbs({ images }: { images: string[] }): ReactElement | null {
  const safe = images.map(safePicture).filter((p): p is string => p !== undefined);
  if (safe.length === 0) return null;
  return (
    <div className={css.thumbs}>
      {safe.map((src, i) => (
        <PictureThumb key={i} src={src} />
      ))}
    </div>
  );
}

interface GroupProps {
  steps: Step[];
  end: number;
  running: boolean;
  lite: boolean;
}

const toolIcons: Record<string, Parameters<typeof Icon>[0]["name"]> = {
  inspect: "search",
  look: "image",
  edit: "scissors",
  brief: "note",
  name: "note",
  run: "square-pen",
  keep: "check",
  import: "download",
  deliver: "upload",
  settings: "sliders",
};

function sameSteps(a: GroupProps, b: GroupProps): boolean {
  return (
    a.end === b.end &&
    a.running === b.running &&
    a.lite === b.lite &&
    a.steps.length === b.steps.length &&
    a.steps.every((s, i) => s === b.steps[i])
  );
}

const ToolGroup = memo(function ToolGroup({ steps, end, running, lite }: GroupProps): ReactElement {
  const [open, setOpen] = useState(false);
  const agents = steps.filter((s) => sentOut.test(s.text ?? ""));
  const failures = steps.filter((s) => s.status === "failed").length;
  const pictures = steps.map((s) => safePicture(s.image)).filter((p): p is string => p !== undefined);
  const headless = agents.length === steps.length && pictures.length === 0;
  const span = end - ms(steps[0]?.time);
  const head = [groupSummary(steps, lite), plural(steps.length, "{n} step", "{n} steps")];
  if (span >= 1000) head.push(duration(span));
  if (failures > 0) head.push(translate("{n} failed", { n: failures }));
  return (
    <div className={css.group}>
      {!headless && (
        <button type="button" className={css.groupHead} aria-expanded={open} onClick={() => setOpen(!open)}>
          <span>{head.join(" · ")}</span>
          <Icon name="chevron-right" />
        </button>
      )}
      {agents.map((s, i) => (
        <div key={`a${i}`} className={css.groupRow}>
          {running ? (
            <StatusMark status={s.status === "failed" ? "failed" : s.status === "completed" ? "idle" : "working"} />
          ) : (
            <Icon name={s.status === "failed" ? "x" : "check"} />
          )}
          <span>{(s.text ?? "").replace(sentOut, "")}</span>
        </div>
      ))}
      {!open && pictures.length > 0 && (
        <div className={css.thumbs}>
          {pictures.slice(0, 4).map((src, i) => (
            <PictureThumb key={i} src={src} />
          ))}
          {pictures.length > 4 && <span>+{pictures.length - 4}</span>}
        </div>
      )}
      {open &&
        steps.map((s, i) => (
          <div key={i} className={css.groupRow} data-failed={s.status === "failed" || undefined}>
            <Icon name={toolIcons[s.tool ?? ""] ?? "dot"} />
            <span>{s.text}</span>
            {s.note && <span className={css.dim}>{s.note}</span>}
            <PictureThumb src={s.image} />
          </div>
        ))}
    </div>
  );
}, sameSteps);

function PlanList({ text }: { text: string }): ReactElement {
  return (
    <ul className={css.planList}>
      {text.split("\n").filter(Boolean).map((line, i) => {
        const done = line.startsWith("✓");
        const current = line.startsWith("✱");
        return (
          <li key={i} data-done={done || undefined} data-current={current || undefined}>
            <Icon name={done ? "check" : "dot"} />
            <span>{done || current ? line.slice(2) : line}</span>
          </li>
        );
      })}
    </ul>
  );
}

function ItemView({ item, run, running, lite, agentName }: { item: Item; run: Json; running: boolean; lite: boolean; agentName?: string }): ReactElement | null {
  if (item.kind === "group") return <ToolGroup steps={item.steps} end={item.end} running={running} lite={lite} />;
  const step = item.step;
  const open = cardOpen(step, run.status);
  switch (step.kind) {
    case "text":
      return <Prose text={step.text ?? ""} />;
    case "plan":
      return <PlanList text={step.text ?? ""} />;
    case "ask":
      return <PermissionCard run={run} step={step} open={open} agentName={agentName} />;
    case "question":
      return <QuestionCard run={run} step={step} open={open} />;
    case "plan_review":
      return <PlanCard run={run} step={step} open={open} />;
    case "pause":
      return (
        <div className={css.dim}>
          {step.text || translate("Paused")} ·{" "}
          {typeof step.until === "string"
            ? translate("carried on {time}", { time: new Date(step.until).toLocaleTimeString() })
            : translate("carries on when the editor is back")}
        </div>
      );
    case "need":
      return <NeedCard step={step} />;
    default:
      return <div className={css.error}>{step.text}</div>;
  }
}

// What the editor found against the brief and the checks of the run's
// proposal; nothing when the proposal carries neither.
function Found({ proposal }: { proposal: Proposal }): ReactElement | null {
  const brief = Array.isArray(proposal.brief) ? (proposal.brief as Json[]) : [];
  const checks = proposal.checks as Json | undefined;
  if (brief.length === 0 && !checks) return null;
  const rows = briefRows(brief);
  const met = rows.filter((r) => r.state === "met").length;
  const problems = Array.isArray(checks?.new) ? (checks.new as Json[]) : [];
  return (
    <section className={css.found} aria-label={translate("What the editor found")}>
      {rows.length > 0 && (
        <>
          <div className={css.foundHead}>{translate("Brief · {met} of {n} met", { met, n: rows.length })}</div>
          {rows.map((r, i) => (
            <div key={i} className={css.foundRow} data-state={r.state}>
              <Icon name={r.state === "met" ? "check" : r.state === "missed" ? "circle-alert" : "circle-help"} />
              <span>
                {r.text}
                {r.state === "missed" && r.reason ? ` · ${r.reason}` : ""}
                {r.state === "open" ? ` · ${translate("not marked")}` : ""}
              </span>
            </div>
          ))}
        </>
      )}
      {checks &&
        (problems.length > 0 ? (
          <>
            <div className={css.foundHead}>{plural(problems.length, "{n} new problem", "{n} new problems")}</div>
            {problems.map((p, i) => (
              <div key={i} className={css.foundRow} data-state="missed">
                <Icon name="circle-alert" />
                <span>{checkLine(p)}</span>
              </div>
            ))}
          </>
        ) : (
          <div className={css.foundRow} data-state="met">
            <Icon name="check" />
            <span>{translate("Checked: no new problems")}</span>
          </div>
        ))}
    </section>
  );
}

function needReason(step: Step, windows: boolean): string {
  const code = step.note ? String(step.note) : "";
  if (step.text === "language") {
    let name = code;
    try {
      name = (code && new Intl.DisplayNames([currentLocale()], { type: "language" }).of(code)) || code;
    } catch {
      // An unknown code shows as itself.
    }
    if (windows)
      return name
        ? translate("Windows needs {language} as a speech language to hear what is said.", { language: name })
        : translate("Windows needs a speech language to hear what is said.");
    return name ? translate("This Mac can’t hear {language} yet.", { language: name }) : translate("This Mac can’t hear this language yet.");
  }
  if (step.text === "system") return translate("Hearing what is said needs macOS 26 or later on a Mac with Apple silicon.");
  return translate("This copy of tulvolabs can’t hear what is said on this computer yet.");
}

function NeedCard({ step }: { step: Step }): ReactElement | null {
  const windows = useApp((s) => s.app?.os === "windows");
  const [busy, setBusy] = useState(false);
  if (step.tool !== "speech") return null;
  const open = async () => {
    setBusy(true);
    try {
      await post("speech/settings", {});
    } catch {
      notify(translate("The settings didn’t open"), { bad: true });
    }
    setBusy(false);
  };
  return (
    <div className={css.card} data-card="need">
      <div className={css.cardLine}>
        <span className={css.chip}>{translate("Speech recognition")}</span>
      </div>
      <div>{needReason(step, windows)}</div>
      <div className={css.dim}>{translate("Subtitles or a transcript you bring in work instead.")}</div>
      {windows && step.text === "language" && (
        <div className={css.cardActions}>
          <Button size="sm" disabled={busy} onClick={() => void open()}>
            {translate("Open Speech settings")}
          </Button>
        </div>
      )}
    </div>
  );
}

function Footer({ run }: { run: Json }): ReactElement {
  const steps = (run.steps ?? []) as Step[];
  const span = ms(run.ended) - ms(run.started);
  const phrases: string[] = [];
  if (run.status === "cancelled") phrases.push(span > 0 ? translate("Stopped after {time}", { time: duration(span) }) : translate("Stopped"));
  else if (span > 0) phrases.push(translate("Worked for {time}", { time: duration(span) }));
  const tools = steps.filter((s) => s.kind === "tool").length;
  if (tools > 0) phrases.push(plural(tools, "{n} step", "{n} steps"));
  const credits = typeof run.credits === "number" ? run.credits : 0;
  if (credits >= 0.05) phrases.push(translate("used {n} credits", { n: credits >= 10 ? Math.round(credits) : credits.toFixed(1) }));
  const texts = steps.filter((s) => s.kind === "text").map((s) => (s.text ?? "").trim());
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(texts.join("\n\n"));
      notify(translate("Copied"));
    } catch {
      notify(translate("Could not copy"), { bad: true });
    }
  };
  return (
    <div className={css.footer}>
      <span>{phrases.join(" · ")}</span>
      {texts.length > 0 && <IconButton icon="copy" label={translate("Copy the answer")} onClick={() => void copy()} />}
    </div>
  );
}

// The agents signed in from their own card in Settings.
const signInCards = new Set(["claude", "codex", "gemini"]);

function FailedLine({ run, last }: { run: Json; last: boolean }): ReactElement {
  const [busy, setBusy] = useState(false);
  const refusal = run.refusal as Json | undefined;
  const signIn = refusal?.code === "signin" && signInCards.has(String(run.agent ?? ""));
  const spent = refusal?.code === "out_of_credits" && typeof refusal.credits === "number";
  const text = spent
    ? spentText(Number(refusal.credits), typeof refusal.resets === "string" ? refusal.resets : "")
    : refusal?.code === "unreachable"
      ? translate("Couldn’t reach tulvolabs. Check your internet connection.")
      : typeof run.error === "string" && run.error
        ? sentence(messageText(run.error))
        : translate("The agent stopped");
  const again = async () => {
    setBusy(true);
    await askAgent(String(run.prompt ?? ""), String(run.thread ?? ""), { again: true, images: (run.images as string[]) ?? [] });
    setBusy(false);
  };
  return (
    <div className={css.failed} role={last ? "alert" : undefined}>
      <span>{text}</span>
      {last && signIn && (
        <Button size="sm" variant="quiet" onClick={() => openSheet("agents")}>
          {translate("Open Settings")}
        </Button>
      )}
      {refusal?.code === "out_of_credits" && <CreditActions canAdd={refusal.can_add_credits === true} />}
      {last && refusal?.code !== "out_of_credits" && (
        <Button size="sm" variant="quiet" disabled={busy} onClick={() => void again()}>
          {translate("Try again")}
        </Button>
      )}
    </div>
  );
}

export interface TurnProps {
  run: Json;
  proposal?: Proposal;
  clock: number;
  last: boolean;
  agentName?: string;
}

function TurnView({ run, proposal, clock, last, agentName }: TurnProps): ReactElement {
  const lite = useApp((s) => s.app?.mode === "lite");
  const running = runGoing(String(run.status ?? ""));
  const steps = (Array.isArray(run.steps) ? run.steps : []) as Step[];
  const end = running ? clock : Number.isFinite(ms(run.ended)) ? ms(run.ended) : clock;
  const items = groupSteps(steps, end);
  const newest = [...steps].reverse().find((s) => s.kind === "tool" && !isDropped(s));
  const images = Array.isArray(run.images) ? (run.images as string[]) : [];
  // The found section leads the last block of the agent's words, else the answer.
  const showFound = !running && proposal && (proposal.status === "open" || proposal.status === "kept");
  const found = showFound ? <Found proposal={proposal} /> : null;
  let foundAt = -1;
  items.forEach((item, i) => {
    if (item.kind === "step" && item.step.kind === "text") foundAt = i;
  });
  return (
    <article className={css.turn} data-run={String(run.id)} data-status={String(run.status ?? "")}>
      {!run.again && (
        <div className={css.mine}>
          <Thumbs images={images} />
          <div className={css.bubble}>{String(run.prompt ?? "")}</div>
        </div>
      )}
      <div className={css.answer}>
        {foundAt < 0 && found}
        {items.map((item, i) => (
          <Fragment key={i}>
            {i === foundAt && found}
            <ItemView item={item} run={run} running={running} lite={lite} agentName={agentName} />
          </Fragment>
        ))}
        {running && (
          <div className={css.working}>
            <span className={css.pulse} aria-hidden />
            <span className={css.shimmer}>{translate("Working")}</span>
            <span>{duration(clock - ms(run.started))}</span>
            {newest && !sentOut.test(newest.text ?? "") && <div className={css.dim}>{newest.text}</div>}
          </div>
        )}
        {run.status === "failed" && <FailedLine run={run} last={last} />}
        {run.status === "done" && typeof run.error === "string" && run.error && <div className={css.dim}>{run.error}</div>}
      </div>
      {proposal && (
        <ProposalCard
          proposal={proposal}
          unfinished={run.status === "failed" || run.status === "cancelled"}
          fallbackName={agentName ?? String(run.agent ?? "")}
        />
      )}
      {!running && <Footer run={run} />}
    </article>
  );
}

// Drawn again only when the run, its proposal or the last flag change, or
// on a tick while the run runs or has no end.
export function turnUnchanged(a: TurnProps, b: TurnProps): boolean {
  if (a.run !== b.run || a.proposal !== b.proposal || a.last !== b.last || a.agentName !== b.agentName) return false;
  if (a.clock === b.clock) return true;
  return !(runGoing(String(b.run.status ?? "")) || !b.run.ended);
}

export const Turn = memo(TurnView, turnUnchanged);

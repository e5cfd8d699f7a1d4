// The onboarding's agent step: the built-in agent when the backend has it,
// else (or on request) a pick of the artist's own agent.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { readAgents, type Harness } from "../loading/runs";
import { useApp } from "../state/store";
import { saveChatPrefs } from "../state/chat-prefs";
import { post } from "../state/requests";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { classList } from "../kit/small";
import { RichText } from "../lib/rich";
import { AgentMark } from "../chat/chat-panel";
import { agentCardState, agentLabel, agentNeeds, builtinStateText, houseAgent, type AgentSetup } from "../agents/agent-labels";
import { useBuiltinSetup } from "../agents/builtin-watch";
import { makeDefault, setupAction, useAgentSetups } from "../agents/setup-poll";
import { StatusRing } from "../parts/status-ring";
import { useEased } from "../parts/eased";
import { formatCredits } from "../account/credits";
import css from "./onboarding.module.css";

const pickOrder = ["claude", "codex", "gemini"];

// The built-in agent becomes the one the chat starts with.
export async function chooseHouseAgent(): Promise<void> {
  saveChatPrefs({ harness: houseAgent });
  try {
    await post(`agents/${houseAgent}/default`, {});
    await readAgents();
  } catch (error) {
    notifyFailure(error, translate("That did not work"));
  }
}

export function Heading({ pattern, lead }: { pattern: string; lead?: string }): ReactElement {
  return (
    <div className={css.heading}>
      <h1><RichText pattern={pattern} /></h1>
      {lead && <p className={css.lead}>{lead}</p>}
    </div>
  );
}

function HouseCard({ signedIn, credits, use, own }: { signedIn: boolean; credits?: number; use: () => void; own: () => void }): ReactElement {
  const { state, slow, retry } = useBuiltinSetup(signedIn);
  const shown = builtinStateText(state, slow);
  return (
    <>
      <Heading
        pattern={translate("Tulvo Edit <b>is built in</b>")}
        lead={signedIn
          ? translate("It edits with you from the chat, on your tulvolabs account.")
          : translate("It edits with you from the chat. Free to start with a tulvolabs account.")}
      />
      <div className={css.hero}>
        <div className={css.heroArt} aria-hidden>
          <AgentMark agent={{ id: houseAgent } as Harness} big />
        </div>
        <div className={css.heroText}>
          <strong>Tulvo Edit</strong>
          <span>{translate("It edits on your timeline, and you can undo anything it changes.")}</span>
          <span className={css.status}>
            <StatusRing state={shown.mark} />
            <span>{shown.text}</span>
            {state === "failed" && <Button size="sm" onClick={retry}>{translate("Try again")}</Button>}
          </span>
        </div>
      </div>
      <p className={css.note}>
        {translate("{n} credits a month. A small change, like a title or a trim, takes about 4.", { n: formatCredits(credits ?? 100) })}
      </p>
      <div className={css.buttons}>
        <Button size="lg" variant="primary" onClick={use}>{translate("Use Tulvo Edit")}</Button>
        <Button size="lg" variant="quiet" onClick={own}>{translate("Use your own agent instead")}</Button>
      </div>
    </>
  );
}

function cardFraction(record: AgentSetup): number {
  if (record.installed) return 1;
  return record.size ? (record.done ?? 0) / record.size : 0;
}

function AgentCard({ record, selected, select, place }: { record: AgentSetup; selected: boolean; select: () => void; place: number }): ReactElement {
  const card = agentCardState(record);
  const fraction = useEased(cardFraction(record), 350);
  const text = card.mark === "progress" ? `${card.text} · ${Math.round(fraction * 100)}%` : card.text;
  const label = agentLabel(record.id, record.name);
  return (
    <div className={css.agentCard} style={{ animationDelay: `calc(var(--stagger) * ${place})` }}>
      <button type="button" className={css.agentPress} aria-pressed={selected} onClick={select}>
        <AgentMark agent={{ id: record.id, name: label } as Harness} />
        <span className={css.agentName}>
          {label}
          <span className={classList(css.tick, selected && css.ticked)} aria-hidden>✓</span>
        </span>
        <span className={css.needs}>{agentNeeds(record.id)}</span>
      </button>
      <div className={css.agentFoot} title={text}>
        <StatusRing state={card.mark} fraction={fraction} />
        <span>{text}</span>
        {card.action && (
          <Button
            size="sm"
            variant={card.action.action === "open-login" ? "quiet" : "tone"}
            onClick={() => {
              select();
              void setupAction(record.id, card.action!.action);
            }}
          >
            {card.action.label}
          </Button>
        )}
      </div>
    </div>
  );
}

const ready = (r: AgentSetup | undefined) => Boolean(r?.installed && r.signed_in);

function AgentPicker({ back, onDone }: { back?: () => void; onDone: () => void }): ReactElement {
  const records = useAgentSetups();
  const [chosen, setChosen] = useState<string | undefined>(undefined);
  const first = useRef(true);
  useEffect(() => {
    if (!records || !first.current) return;
    first.current = false;
    setChosen((now) => now ?? records.find(ready)?.id);
  }, [records]);
  const cards = pickOrder.map((id) => records?.find((r) => r.id === id)).filter((r): r is AgentSetup => r !== undefined);
  const selected = cards.find((r) => r.id === chosen);
  const pattern = ready(selected)
    ? translate("Your agent <b>is ready</b>")
    : back
      ? translate("Use <b>your own agent</b>")
      : translate("Pick <b>your agent</b>");
  const lead = back
    ? translate("With your own Claude or ChatGPT account, or a paid Gemini key. Tulvo Edit stays in the chat, a pick away.")
    : translate("It edits with you from the chat. Add the others any time in Settings.");
  const go = async () => {
    if (!selected) return;
    await makeDefault(selected.id);
    onDone();
  };
  return (
    <>
      <Heading pattern={pattern} lead={lead} />
      <div role="group" aria-label={translate("Agent")} className={css.agentRow}>
        {cards.map((r, at) => (
          <AgentCard key={r.id} record={r} place={at} selected={r.id === chosen} select={() => setChosen(r.id)} />
        ))}
      </div>
      <div className={css.buttons}>
        <Button size="lg" variant="primary" disabled={!ready(selected)} onClick={() => void go()}>{translate("Continue")}</Button>
        {back ? (
          <Button size="lg" variant="quiet" onClick={back}>{translate("Back")}</Button>
        ) : (
          <Button size="lg" variant="quiet" onClick={onDone}>{translate("Skip for now")}</Button>
        )}
        {selected && !ready(selected) && (
          <span className={css.note}>
            {selected.installed
              ? translate("Sign in to continue, or do it later in Settings.")
              : translate("Install it to continue, or do it later in Settings.")}
          </span>
        )}
      </div>
    </>
  );
}

interface AgentStepProps {
  own: boolean;
  setOwn: (own: boolean) => void;
  signedIn: boolean;
  needsSignIn: boolean;
  credits?: number;
  go: (step: "signin" | "project") => void;
}

export function AgentStep({ own, setOwn, signedIn, needsSignIn, credits, go }: AgentStepProps): ReactElement | null {
  const [listed, setListed] = useState(false);
  const house = useApp((s) => (s.harnesses as Harness[]).some((h) => h.id === houseAgent));
  useEffect(() => {
    void readAgents()
      .catch(() => undefined)
      .finally(() => setListed(true));
  }, []);
  if (!listed) return null;
  if (!house) return <AgentPicker onDone={() => go("project")} />;
  if (own) return <AgentPicker back={() => setOwn(false)} onDone={() => go("project")} />;
  const use = () => {
    if (needsSignIn) go("signin");
    else void chooseHouseAgent().then(() => go("project"));
  };
  return <HouseCard signedIn={signedIn} credits={credits} use={use} own={() => setOwn(true)} />;
}

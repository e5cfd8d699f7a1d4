// The chat panel: the header's pickers and conversations, the transcript of
// the chosen conversation (or a welcome), the agent's spoken words, and the
// composer.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from "react";
import { currentLocale, translate } from "../i18n/language";
import { IconButton, Icon, ProductMark, SpokenLog, StatusMark, type MarkStatus } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { RichText } from "../lib/rich";
import { runGoing } from "../lib/status";
import { askSignIn } from "../account/account-store";
import { CreditsBadge, OutOfCredits } from "../account/credits-badge";
import { useHouseCredits } from "../account/house-credits";
import { houseAgent } from "../agents/agent-labels";
import { AgentNotReady } from "../agents/not-ready-notices";
import { chatPrefs, saveChatPrefs, useChatPref } from "../state/chat-prefs";
import { chosenHarness, chosenModel, readAgents, type Harness } from "../loading/runs";
import { LooseProposals } from "../proposal/proposal-card";
import { useApp, type Json, type Proposal } from "../state/store";
import { openSheet } from "../sheets/sheet-store";
import { setThread, useView } from "../view/view";
import { ChoicePicker } from "./choice-picker";
import { Composer } from "./composer";
import { fillComposer } from "./composer-hooks";
import { itemActive, shownItems, workItems, type WorkItem } from "./background";
import { spokenWords } from "./spoken";
import { duration } from "./steps";
import { Turn } from "./turn";
import css from "./chat.module.css";

export function AgentMark({ agent, big }: { agent?: Harness; big?: boolean }): ReactElement {
  if (agent?.id === "tulvox") return <span className={css.mark} data-big={big || undefined}><ProductMark size={big ? 28 : 14} /></span>;
  const letter = (agent?.name ?? agent?.id ?? "?").charAt(0).toUpperCase() || "?";
  return (
    <span className={css.mark} data-big={big || undefined} data-film-mark="" aria-hidden>
      {letter}
    </span>
  );
}

function noteText(note: string | undefined): string | undefined {
  switch (note) {
    case undefined:
    case "":
      return undefined;
    case "Sets itself up when you pick it":
      return translate("Sets itself up when you use it");
    case "Getting ready…":
    case "Getting ready":
      return translate("Getting ready…");
    case "Setup didn't finish. Pick it to try again.":
      return translate("Setup didn’t finish. Pick it to try again.");
    case "Not set up":
      return translate("Not set up");
    case "Not on this computer":
      return translate("Not on this computer");
    case "Not installed":
      return translate("Not installed");
    case "Not signed in":
      return translate("Not signed in");
    case "Signed in":
      return translate("Signed in");
    case "Did not start":
      return translate("Did not start");
    case "API key":
      return translate("API key");
    case "Your agent":
      return translate("Your agent");
    case "Its command is not found":
      return translate("Its command is not found");
    default:
      return note;
  }
}

// The first prompt, cut for a menu row, and when the conversation began.
function startText(started: unknown): string {
  if (typeof started !== "string") return "";
  const when = new Date(started);
  if (Number.isNaN(when.getTime())) return "";
  const today = new Date().toDateString() === when.toDateString();
  return today
    ? when.toLocaleTimeString(currentLocale(), { hour: "numeric", minute: "2-digit" })
    : when.toLocaleDateString(currentLocale(), { month: "short", day: "numeric" });
}

function cut(prompt: unknown): string {
  const text = typeof prompt === "string" ? prompt : "";
  return text.length > 46 ? text.slice(0, 45) + "…" : text;
}

function modelLabel(model: { id: string; name?: string; note?: string } | undefined): string {
  if (!model) return translate("Model");
  if (model.id === "default" && model.note?.includes("·")) return model.note.split("·")[0].trim();
  return (model.name ?? model.id).replace(/\s*\([^)]*\)\s*$/, "");
}

function ContextRing({ pct }: { pct: number }): ReactElement {
  const filled = Math.min(100, Math.max(0, pct));
  const r = 7;
  const length = 2 * Math.PI * r;
  const tip = translate("{pct}% of this conversation’s room is used", { pct: Math.round(pct) });
  return (
    <span className={css.ring} data-full={pct > 80 || undefined} title={tip} data-tip={tip}>
      <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden>
        <circle cx="9" cy="9" r={r} className={css.ringBack} />
        <circle cx="9" cy="9" r={r} className={css.ringFill} strokeDasharray={`${(filled / 100) * length} ${length}`} transform="rotate(-90 9 9)" />
      </svg>
      <span>{Math.round(pct)}%</span>
    </span>
  );
}

// The proposal each run shows: from the newest run back, a proposal goes to
// the newest run that names it.
function proposalsByRun(runs: Json[], proposals: Proposal[]): Map<string, Proposal> {
  const out = new Map<string, Proposal>();
  const given = new Set<string>();
  for (const run of [...runs].reverse()) {
    const id = run.proposal;
    if (typeof id !== "string" || given.has(id)) continue;
    const proposal = proposals.find((p) => p.id === id);
    if (proposal) {
      out.set(String(run.id), proposal);
      given.add(id);
    }
  }
  return out;
}

function useClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

function Welcome({ agent, conversations }: { agent?: Harness; conversations: Json[] }): ReactElement {
  const tl = useApp((s) => s.tl);
  const sources = useApp((s) => s.sources);
  const name = agent?.name ?? agent?.id;
  const suggestions = useMemo(() => {
    if (!agent || agent.status !== "ready" || (tl?.clips.length ?? 0) > 0) return [];
    const list = Object.values(sources).filter((s) => !s.compound);
    const pictured = list.filter((s) => s.poster);
    if (pictured.length === 0) {
      return [
        { label: translate("What can you do?"), ask: translate("What can you do?") },
        { label: translate("Bring in the clips from") + "…", ask: translate("Bring in the clips from") + " " },
        { label: translate("Make an opening title that says") + "…", ask: translate("Make an opening title that says") + " " },
      ];
    }
    const withSound = pictured.some((s) => s.audio || s.channels);
    const soundOnly = list.some((s) => !s.poster);
    const second = withSound ? translate("Cut the pauses") : soundOnly ? translate("Keep the best moments") : undefined;
    const third = soundOnly ? translate("Cut to the music") : translate("Keep the best moments");
    return [translate("A 30-second cut for Reels"), second, third]
      .filter((s): s is string => s !== undefined)
      .filter((s, i, all) => all.indexOf(s) === i)
      .map((s) => ({ label: s, ask: s }));
  }, [agent, tl, sources]);
  const recent: Json[] = [];
  const seen = new Set<string>();
  for (const c of conversations) {
    const key = String(c.prompt ?? "").trim().toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    recent.push(c);
    if (recent.length === 4) break;
  }
  return (
    <div className={css.welcome}>
      <AgentMark agent={agent} big />
      <h3 className={css.welcomeHead}>
        <RichText pattern={translate("What should this cut <b>feel like?</b>")} />
      </h3>
      <p className={css.dim}>{translate("{name} edits this timeline with you. You can undo anything it changes.", { name: name ?? translate("The agent") })}</p>
      {suggestions.length > 0 && (
        <section className={css.section} aria-label={translate("Try asking")}>
          <h4>{translate("Try asking")}</h4>
          {suggestions.map((s) => (
            <button key={s.label} type="button" className={css.suggestion} onClick={() => fillComposer(s.ask)}>
              {s.label}
            </button>
          ))}
        </section>
      )}
      {recent.length > 0 && (
        <section className={css.section} aria-label={translate("Recent")}>
          <h4>{translate("Recent")}</h4>
          {recent.map((c) => (
            <button key={String(c.id)} type="button" className={css.suggestion} onClick={() => setThread(String(c.id))}>
              <span>{String(c.prompt ?? "")}</span>
              <span className={css.dim}>{startText(c.started)}</span>
            </button>
          ))}
        </section>
      )}
    </div>
  );
}

export function ChatPanel(): ReactElement {
  const thread = useView((s) => s.thread);
  const runs = useApp((s) => s.runs);
  const proposals = useApp((s) => s.proposals);
  const harnesses = useApp((s) => s.harnesses) as Harness[];
  const defaultHarness = useApp((s) => s.defaultHarness);
  const tlId = useApp((s) => s.tl?.id);
  const harnessPref = useChatPref("harness");
  const modelPref = useChatPref("model");

  const threadRuns = useMemo(() => (thread ? runs.filter((r) => r.thread === thread) : []), [runs, thread]);
  const conversations = useMemo(
    () => runs.filter((r) => r.id === r.thread && r.timeline === tlId).sort((a, b) => String(b.started ?? "").localeCompare(String(a.started ?? ""))),
    [runs, tlId],
  );
  const firstAgent = threadRuns[0] ? harnesses.find((h) => h.id === threadRuns[0].agent) : undefined;
  const agent = firstAgent ?? chosenHarness(harnesses, defaultHarness, { harness: harnessPref });
  const model = chosenModel(agent, { model: modelPref });
  const house = agent?.id === houseAgent;
  const { guess, guesses } = useHouseCredits(harnesses, model);
  const lastRun = threadRuns[threadRuns.length - 1];
  const ticking = threadRuns.some((r) => runGoing(String(r.status ?? "")));
  const clock = useClock(ticking);
  const byRun = useMemo(() => proposalsByRun(threadRuns, proposals), [threadRuns, proposals]);
  const usage = [...threadRuns].reverse().find((r) => r.usage && typeof (r.usage as Json).pct === "number")?.usage as Json | undefined;

  const pickAgent = (id: string) => {
    saveChatPrefs({ harness: id });
    if (threadRuns[0] && threadRuns[0].agent !== id) setThread(undefined);
    const picked = harnesses.find((h) => h.id === id);
    if (picked?.id === houseAgent && picked.status === "signin") askSignIn();
    else if (picked && picked.status !== "ready") readAgents().catch(() => undefined);
  };
  const models = agent?.models ?? [];
  const shownModels = models.some((m) => !/\d/.test(m.id)) ? models.filter((m) => !/\d/.test(m.id)) : models;

  const menu: MenuItem[] =
    conversations.length === 0
      ? [{ label: translate("No conversations on this timeline yet"), disabled: true, select: () => undefined }]
      : conversations.slice(0, 14).map((c) => ({
          label: `${cut(c.prompt)}  ·  ${startText(c.started)}`,
          icon: c.id === thread ? "check" : "note",
          select: () => setThread(String(c.id)),
        }));

  return (
    <div className={css.panel} role="region" aria-label={translate("Chat")}>
      <div className={css.header} data-chat-head="">
        <ChoicePicker
          tip={translate("The agent")}
          heading={translate("Agent")}
          mark={<AgentMark agent={agent} />}
          label={agent ? (agent.name ?? agent.id) : translate("No agent")}
          value={agent?.id}
          choices={harnesses.map((h) => ({
            id: h.id,
            label: h.name ?? h.id,
            mark: <AgentMark agent={h} />,
            note: h.id === houseAgent && h.status === "signin" ? translate("Sign in to tulvolabs") : noteText(h.note),
            dim: h.status !== "ready",
          }))}
          actions={[
            { icon: "plus", label: translate("Add your own agent…"), run: () => openSheet("add-agent") },
            { icon: "sliders", label: translate("Rules for the agent…"), run: () => openSheet("project-agent") },
          ]}
          pick={pickAgent}
        />
        {agent && shownModels.length > 0 && (
          <ChoicePicker
            filmHide
            tip={translate("The model")}
            heading={translate("{name} models", { name: agent.name ?? agent.id })}
            label={modelLabel(model)}
            value={model?.id}
            choices={shownModels.map((m) => ({ id: m.id, label: m.name ?? m.id, note: m.note }))}
            pick={(id) => saveChatPrefs({ model: { ...chatPrefs().model, [agent.id]: id } })}
          />
        )}
        {house && <CreditsBadge />}
        <span className={css.gap} />
        {usage && <ContextRing pct={Number(usage.pct)} />}
        <Menu
          items={menu}
          tip={translate("Conversations")}
          trigger={
            <button type="button" className="icon-btn" aria-label={translate("Conversations")}>
              <Icon name="history" />
            </button>
          }
        />
        <IconButton icon="square-pen" label={translate("New conversation")} onClick={() => setThread(undefined)} />
      </div>
      <Transcript thread={thread} runs={threadRuns} clock={clock} byRun={byRun} agentName={agent?.name}>
        <Welcome agent={agent} conversations={conversations} />
      </Transcript>
      <LooseProposals className={css.loose} />
      {thread && lastRun && <Background thread={thread} newestStart={String(lastRun.started ?? "")} />}
      <Voice thread={thread} runs={threadRuns} />
      <AgentNotReady agent={agent} />
      {house && <OutOfCredits guess={guess} />}
      <Composer
        agent={agent}
        model={model}
        thread={threadRuns.length > 0 ? thread : undefined}
        lastRun={lastRun}
        guesses={house && agent?.status === "ready" ? guesses : undefined}
      />
    </div>
  );
}

export interface TranscriptProps {
  thread?: string;
  runs: Json[];
  clock: number;
  byRun: Map<string, Proposal>;
  agentName?: string;
  children: ReactElement;
}

// Sticks to the bottom while the artist is within 40 px of it.
export function Transcript({ thread, runs, clock, byRun, agentName, children }: TranscriptProps): ReactElement {
  const area = useRef<HTMLDivElement>(null);
  const [sticking, setSticking] = useState(true);
  const growth = useMemo(
    () =>
      runs.reduce((n, r) => {
        const steps = (Array.isArray(r.steps) ? r.steps : []) as Json[];
        return n + steps.length * 7 + steps.reduce((m, s) => m + String(s.text ?? "").length, 0);
      }, byRun.size),
    [runs, byRun],
  );
  useLayoutEffect(() => {
    const el = area.current;
    if (el && sticking) el.scrollTop = el.scrollHeight;
  }, [thread, growth, sticking]);
  const onScroll = () => {
    const el = area.current;
    if (el) setSticking(el.scrollHeight - el.scrollTop - el.clientHeight <= 40);
  };
  return (
    <div className={css.transcriptWrap}>
      <div ref={area} className={css.transcript} onScroll={onScroll}>
        {runs.length > 0 ? <Turns runs={runs} clock={clock} byRun={byRun} agentName={agentName} /> : children}
      </div>
      {!sticking && (
        <button type="button" className={css.newest} onClick={() => area.current?.scrollTo({ top: area.current.scrollHeight, behavior: "smooth" })}>
          <Icon name="arrow-down" />
          {translate("To the newest")}
        </button>
      )}
    </div>
  );
}

const ended = (run: Json) => !runGoing(String(run.status ?? "")) && Boolean(run.ended);

interface SettledProps {
  runs: Json[];
  proposals: Array<Proposal | undefined>;
  lastId: string;
  agentName?: string;
}

// The finished turns before the first live one, drawn again only when one
// of them changes: a clock tick leaves them alone, list and all.
const Settled = memo(
  function Settled({ runs, proposals, lastId, agentName }: SettledProps): ReactElement {
    return (
      <>
        {runs.map((run, i) => (
          <Turn key={String(run.id)} run={run} proposal={proposals[i]} clock={0} last={run.id === lastId} agentName={agentName} />
        ))}
      </>
    );
  },
  (a, b) =>
    a.lastId === b.lastId &&
    a.agentName === b.agentName &&
    ((a.runs === b.runs && a.proposals === b.proposals) ||
      (a.runs.length === b.runs.length && a.runs.every((r, i) => r === b.runs[i] && a.proposals[i] === b.proposals[i]))),
);

function Turns({ runs, clock, byRun, agentName }: Omit<TranscriptProps, "thread" | "children">): ReactElement {
  const { split, settled, proposals } = useMemo(() => {
    const live = runs.findIndex((r) => !ended(r));
    const split = live < 0 ? runs.length : live;
    const settled = runs.slice(0, split);
    return { split, settled, proposals: settled.map((r) => byRun.get(String(r.id))) };
  }, [runs, byRun]);
  const lastId = String(runs[runs.length - 1]?.id ?? "");
  return (
    <>
      <Settled runs={settled} proposals={proposals} lastId={lastId} agentName={agentName} />
      {runs.slice(split).map((run) => (
        <Turn key={String(run.id)} run={run} proposal={byRun.get(String(run.id))} clock={clock} last={run.id === runs[runs.length - 1].id} agentName={agentName} />
      ))}
    </>
  );
}

function itemMark(item: WorkItem): MarkStatus {
  if (item.kind === "render" && item.status === "running") return "rendering";
  if (itemActive(item)) return "working";
  if (item.status === "paused") return "idle";
  if (item.status === "done") return "done";
  return "failed";
}

function itemState(item: WorkItem, now: number): string {
  switch (item.status) {
    case "queued":
      return translate("Waiting");
    case "checking":
      return translate("Checking");
    case "running":
      return item.kind === "render" ? `${Math.round(item.progress * 100)}%` : duration(now - Date.parse(item.started));
    case "done":
      return translate("Done");
    case "cancelled":
      return translate("Stopped");
    case "paused":
      return translate("Paused");
    default:
      return translate("Failed");
  }
}

function Background({ thread, newestStart }: { thread: string; newestStart: string }): ReactElement | null {
  const background = useApp((s) => s.background);
  const jobs = useApp((s) => s.jobs);
  const [cleared, setCleared] = useState<ReadonlySet<string>>(new Set());
  const items = useMemo(() => shownItems(workItems(thread, background, jobs), cleared, newestStart), [thread, background, jobs, cleared, newestStart]);
  const active = items.some(itemActive);
  const now = useClock(active);
  if (items.length === 0) return null;
  const finished = items.filter((i) => !itemActive(i));
  return (
    <section className={css.background} data-testid="background-jobs" aria-label={translate("In the background")}>
      <div className={css.backgroundHead}>
        <span>{active ? translate("In the background") : translate("Finished in the background")}</span>
        {finished.length > 0 && (
          <IconButton icon="x" label={translate("Clear finished")} onClick={() => setCleared(new Set([...cleared, ...finished.map((i) => i.id)]))} />
        )}
      </div>
      {items.map((item) => (
        <div key={item.id} className={css.backgroundRow} data-status={item.status} title={item.error || undefined}>
          <StatusMark status={itemMark(item)} progress={item.progress} />
          <span className={css.backgroundName}>
            {item.kind === "render" ? `${translate("Render")} · ${item.label}` : item.label || translate("The agent’s work")}
          </span>
          <span className={css.dim}>{itemState(item, now)}</span>
        </div>
      ))}
    </section>
  );
}

// Reads out what the agent says, once: the steps already there when the
// conversation opens are counted as said.
function Voice({ thread, runs }: { thread?: string; runs: Json[] }): ReactElement {
  const said = useRef(new Map<string, number>());
  const [lines, setLines] = useState<Array<{ id: string; text: string }>>([]);
  const known = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (known.current !== thread) {
      known.current = thread;
      said.current = new Map();
      for (const run of runs) said.current.set(String(run.id), spokenWords(run, undefined).count);
      setLines([]);
      return;
    }
    const fresh: string[] = [];
    for (const run of runs) {
      const id = String(run.id);
      const { words, count } = spokenWords(run, said.current.get(id) ?? 0);
      fresh.push(...words);
      said.current.set(id, Math.max(count, said.current.get(id) ?? 0));
    }
    if (fresh.length > 0) setLines((l) => [...l, ...fresh.map((text, i) => ({ id: `${Date.now()}-${i}`, text }))].slice(-4));
  }, [thread, runs]);
  return <SpokenLog lines={lines} label={translate("What the agent says")} />;
}

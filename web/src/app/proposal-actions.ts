// What the artist does with an agent's or a script's proposal: keep it, keep
// what still fits, ask the agent to redo what no longer fits, or discard it,
// asking first when the artist's own edits would go with it.
import { createStore } from "../kit/page-store";
import { translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { isFinal } from "../lib/status";
import { askAgent, openThread } from "./ask-agent";
import { post } from "../state/requests";
import { reloadProposals } from "../loading/runs";
import { readNow, type AppState, type Json, type Proposal } from "../state/store";
import { openTimeline } from "../loading/timelines";

export interface Misfit {
  label?: string;
  by?: string;
  kind?: string;
  clip?: string;
  why?: string;
}

export interface Batch {
  n?: number;
  label?: string;
  by?: string;
  at?: string;
}

// The runs that made or work on the proposal.
function runsOf(p: Proposal, runs: readonly Json[]): Json[] {
  return runs.filter((r) => (p.run !== undefined && r.id === p.run) || r.proposal === p.id);
}

// Busy while one of its runs goes on, or a script runs in one of their
// threads: keeping it then would take work that is still changing.
export function isBusy(p: Proposal, s: Pick<AppState, "runs" | "background"> = readNow()): boolean {
  const mine = runsOf(p, s.runs);
  if (mine.some((r) => !isFinal("run", r.status as string | undefined))) return true;
  const threads = new Set(mine.map((r) => r.thread).filter((t) => typeof t === "string" && t !== ""));
  return s.background.some((b) => b.kind === "script" && b.status === "running" && threads.has(b.thread));
}

export function keepable(s: AppState = readNow()): Proposal | undefined {
  if (s.draft || !s.proposal || isBusy(s.proposal, s)) return undefined;
  return s.proposal;
}

export function proposalThread(p: Proposal, runs: readonly Json[] = readNow().runs): string | undefined {
  const run = runs.find((r) => r.id === p.run);
  return typeof run?.thread === "string" && run.thread !== "" ? run.thread : undefined;
}

export function batchesOf(p: Proposal): Batch[] {
  return Array.isArray(p.batches) ? (p.batches as Batch[]) : [];
}

export function yourEdits(p: Proposal): number {
  return batchesOf(p).filter((b) => b.by === "you").length;
}

export function misfitsOf(p: Proposal): Misfit[] {
  return Array.isArray(p.misfits) ? (p.misfits as Misfit[]) : [];
}

export function misfitText(m: Misfit): string {
  switch (m.kind) {
    case "gone":
      return m.clip ? translate("{name} is gone", { name: m.clip }) : translate("the clip it changes is gone");
    case "locked":
      return translate("its track is locked");
    case "room":
      return translate("there is no room for it now");
    default:
      return translate("it no longer fits the cut");
  }
}

export function misfitLine(m: Misfit): string {
  return `${m.label ?? ""} · ${misfitText(m)}`;
}

export async function keep(id: string, fitting = false): Promise<Json> {
  const answer = await post<Json>(`proposals/${encodeURIComponent(id)}/keep${fitting ? "?fitting=1" : ""}`, {});
  await reloadProposals();
  const tl = readNow().tl?.id;
  if (answer?.status === "ok" && tl) await openTimeline(tl);
  return answer;
}

export async function refit(id: string): Promise<Misfit[]> {
  const answer = await post<Json>(`proposals/${encodeURIComponent(id)}/refit`, {});
  await reloadProposals();
  return Array.isArray(answer?.misfits) ? (answer.misfits as Misfit[]) : [];
}

export async function discard(id: string): Promise<void> {
  await post(`proposals/${encodeURIComponent(id)}/discard`, {});
  await reloadProposals();
}

async function keepTold(id: string, fitting: boolean, done: string): Promise<void> {
  try {
    const answer = await keep(id, fitting);
    if (answer?.status === "ok") notify(done);
    else {
      const error = typeof answer?.error === "string" && answer.error ? answer.error : translate("The proposal could not be kept");
      notify(error, { bad: true });
    }
  } catch (error) {
    notifyFailure(error, translate("The proposal could not be kept"));
  }
}

export const keepWithNotice = (id: string) => keepTold(id, false, translate("Kept. Undo takes it back."));
export const keepFittingWithNotice = (id: string) => keepTold(id, true, translate("Kept what still fits. Undo takes it back."));

export async function discardWithNotice(id: string): Promise<void> {
  try {
    await discard(id);
  } catch (error) {
    notifyFailure(error, translate("The proposal could not be discarded"));
  }
}

// The proposal waiting for the artist's word before it goes with their edits.
export interface DiscardAsk {
  id?: string;
  n: number;
}

const asking = createStore<DiscardAsk>({ n: 0 });

export const setDiscardAsk = asking.set;
export const discardAskNow = asking.get;
export const useDiscardAsk = asking.use;

export function discardWithConfirmation(id: string): void {
  const s = readNow();
  const all = [s.proposal, s.draft, ...s.proposals, ...s.drafts].filter((p): p is Proposal => p !== undefined);
  const found = all.find((p) => p.id === id);
  const n = found ? yourEdits(found) : 0;
  if (n > 0) setDiscardAsk({ id, n });
  else void discardWithNotice(id);
}

// Starts a turn in the proposal's conversation that redoes the misfits on
// the timeline as it is now, with the agent that conversation began with.
export async function askToRedoMisfits(p: Proposal): Promise<void> {
  const s = readNow();
  const thread = proposalThread(p, s.runs);
  if (!thread || !s.tl) return;
  try {
    const fresh = await refit(p.id);
    const misfits = fresh.length > 0 ? fresh : misfitsOf(p);
    const prompt = translate(
      "Some of your edits no longer fit the timeline, which I changed since: {lines}. Redo them on the timeline as it is now.",
      { lines: misfits.map(misfitLine).join("; ") },
    );
    const first = s.runs.find((r) => r.thread === thread);
    const agent = typeof first?.agent === "string" && first.agent ? first.agent : undefined;
    // The timeline has moved on since: only the language sentence goes with it.
    if (await askAgent(prompt, thread, { context: false, agent })) openThread(thread);
  } catch (error) {
    notifyFailure(error, translate("The agent did not start"));
  }
}

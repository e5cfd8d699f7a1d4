// The open timeline, its history and the edits made on it. Edits go through
// the serial queue so each is made on the revision the one before produced.
import type { Timeline } from "../lib/records";
import { translate } from "../i18n/language";
import { errorSentence } from "../kit/failure";
import { notify, notifyFailure, notifyRefused } from "../kit/notices";
import { coalescing, get, post, PlainError, queued } from "../state/requests";
import { merge, readNow, type History, type Json, type Proposal } from "../state/store";
import { rememberTimeline, takeEarlyTimeline, type TimelineAnswer } from "./early-reads";
import { heldRead } from "./held-reads";

const keptSteps = 500;

export const refreshHistory = coalescing(async () => {
  const id = readNow().tl?.id;
  if (!id) return;
  const stored = readNow().history;
  const since = stored && stored.of === id ? stored.revision : undefined;
  const path = `timelines/${encodeURIComponent(id)}/history`;
  let answer = await get<History>(since === undefined ? path : `${path}?since=${since}`);
  let from = since;
  if (from !== undefined && answer.revision < from) {
    answer = await get<History>(path);
    from = undefined;
  }
  let steps = answer.steps ?? [];
  if (from !== undefined && stored) {
    const fresh = steps.filter((s) => typeof s.rev === "number" && s.rev > from!);
    steps = [...stored.steps, ...fresh].slice(-keptSteps);
  }
  if (readNow().tl?.id !== id) return;
  merge({ history: { ...answer, steps, of: id }, historyFault: undefined });
});

// Reads the history again; a failure is kept for the History panel to show.
export async function readHistory(): Promise<void> {
  const id = readNow().tl?.id;
  try {
    await refreshHistory();
  } catch (error) {
    if (readNow().tl?.id === id) merge({ historyFault: errorSentence(error, translate("The history could not be read")) });
  }
}

// Told of each opened timeline as it arrives, before the page draws it, so
// the app can ask for its first frame's media first; a promise it gives is
// waited for before the timeline is drawn.
let arriving: (tl: Timeline) => Promise<void> | undefined = () => undefined;

export function onTimelineArriving(tell: typeof arriving): void {
  arriving = tell;
}

export async function openTimeline(id: string): Promise<void> {
  const early = await takeEarlyTimeline(id);
  const answer = await (early?.answer ?? get<TimelineAnswer>(`timelines/${encodeURIComponent(id)}`));
  // The early read asked for its first frame's media itself.
  const asked = early ? undefined : arriving(answer.timeline);
  if (asked) await asked;
  merge({ tl: answer.timeline, rev: answer.revision });
  const folder = readNow().path;
  if (folder) rememberTimeline(folder, id);
  void heldRead(readHistory);
}

export interface EditAnswer extends Json {
  status?: string;
  error?: string;
  refused?: unknown;
  timeline?: Timeline;
  new_revision?: number;
  proposal?: Proposal;
}

export interface ApplyOptions {
  label?: string;
  by?: string;
  dryRun?: boolean;
}

// The id of what is laid over the timeline; edits then land under it.
function laidOver(dryRun: boolean): string {
  const onScreen = readNow().onScreen;
  return onScreen && !dryRun ? onScreen.id : "";
}

function withChanged(proposal: Proposal | undefined): Json {
  if (!proposal) return {};
  const key = proposal.draft ? "drafts" : "proposals";
  const list = readNow()[key];
  return { [key]: list.map((p) => (p.id === proposal.id ? proposal : p)) };
}

// What an edit refused because of the agent's open work says, naming the
// agent of what is on screen; other refusals keep the backend's words.
export function refusalSentence(word: unknown, error?: string): string {
  const named = readNow().onScreen?.agent;
  const agent = typeof named === "string" && named !== "" ? named : translate("The agent");
  if (word === "drafting") return translate("{agent} is changing this right now. Try again when this step lands.", { agent });
  if (word === "built_on") return translate("{agent} built on this edit since. Keep or discard its proposal to undo it.", { agent });
  return error || translate("That edit could not be made");
}

// An edit held back by the agent's open work: its error is the page's own
// sentence (`refusalSentence`).
export const heldByAgent = (answer: { refused?: unknown }): boolean => answer.refused === "drafting" || answer.refused === "built_on";

function worded(answer: EditAnswer): EditAnswer {
  return heldByAgent(answer) ? { ...answer, error: refusalSentence(answer.refused) } : answer;
}

// A refused edit told: one held by the agent's work by the page's sentence;
// any other with the fallback as the title, in the page's language, and the
// engine's words, as `words` put them, as its line.
export function tellRefusal(answer: { refused?: unknown; error?: string }, fallback: string, words = (said: string) => said): void {
  if (heldByAgent(answer) && answer.error) notify(answer.error, { bad: true });
  else notifyRefused(fallback, answer.error && words(answer.error));
}

export function applyCommands(ops: unknown[], options: ApplyOptions = {}): Promise<EditAnswer> {
  return queued(async () => {
    const tl = readNow().tl;
    if (!tl?.id) throw new PlainError(translate("no timeline"));
    const dryRun = options.dryRun ?? false;
    const answer = await post<EditAnswer>(`timelines/${encodeURIComponent(tl.id)}/apply`, {
      base_revision: readNow().rev,
      label: options.label ?? "",
      by: options.by ?? "you",
      dry_run: dryRun,
      over: laidOver(dryRun),
      ops,
    });
    if (!dryRun) mergeLanded(tl.id, answer);
    if (answer.status === "stale") {
      await openTimeline(tl.id);
    }
    return worded(answer);
  });
}

function mergeLanded(tlId: string, answer: EditAnswer): void {
  if (answer.status !== "ok" || !answer.timeline || readNow().tl?.id !== tlId) return;
  merge({ tl: answer.timeline, rev: answer.new_revision ?? readNow().rev, ...withChanged(answer.proposal) });
  void readHistory();
}

// The last source removal made while a timeline was open; undo right after it
// brings the sources and their clips back.
interface Removal {
  ids: string[];
  timeline: string;
  rev: number;
}

let lastRemoval: Removal | undefined;

async function reopenWhenNamed(named: boolean): Promise<void> {
  const id = readNow().tl?.id;
  if (id && named) await openTimeline(id);
}

export function removeSources(ids: string[], clips = false): Promise<Record<string, unknown>> {
  return queued(async () => {
    const answer = await post<{ timelines?: Record<string, unknown> }>("sources/remove", { ids, clips });
    const timelines = answer?.timelines ?? {};
    const open = readNow().tl?.id;
    await reopenWhenNamed(open !== undefined && open in timelines);
    if (open !== undefined) lastRemoval = { ids, timeline: open, rev: readNow().rev };
    return timelines;
  });
}

async function restoreNow(ids: string[], clips: boolean): Promise<unknown> {
  const answer = await post<{ timelines?: string[] }>("sources/restore", { ids, clips });
  if (lastRemoval && lastRemoval.ids.every((id) => ids.includes(id))) lastRemoval = undefined;
  const open = readNow().tl?.id;
  await reopenWhenNamed(open !== undefined && (answer?.timelines ?? []).includes(open));
  return answer;
}

export function restoreSources(ids: string[], clips = false): Promise<unknown> {
  return queued(() => restoreNow(ids, clips));
}

function step(kind: "undo" | "redo"): Promise<EditAnswer | undefined> {
  return queued(async () => {
    const tl = readNow().tl;
    if (!tl?.id) return undefined;
    const removal = lastRemoval;
    if (kind === "undo" && removal && removal.timeline === tl.id && removal.rev === readNow().rev) {
      lastRemoval = undefined;
      try {
        await restoreNow(removal.ids, true);
        const now = readNow();
        return { status: "ok", revision: now.rev, ...(now.tl ? { timeline: now.tl } : {}) };
      } catch {
        // The ordinary undo follows.
      }
    }
    const over = laidOver(false);
    const query = over ? `?over=${encodeURIComponent(over)}` : "";
    const answer = await post<EditAnswer>(`timelines/${encodeURIComponent(tl.id)}/${kind}${query}`, { by: "you" });
    mergeLanded(tl.id, answer);
    return worded(answer);
  });
}

export const undo = () => step("undo");
export const redo = () => step("redo");

// The artist's undo and redo: what could not be done is told in a toast.
async function toldStep(kind: "undo" | "redo"): Promise<void> {
  const fallback = kind === "undo" ? translate("Nothing to undo") : translate("Nothing to redo");
  try {
    const answer = await step(kind);
    if (answer && answer.status !== "ok") tellRefusal(answer, fallback);
  } catch (error) {
    notifyFailure(error, fallback);
  }
}

export const undoEdit = () => toldStep("undo");
export const redoEdit = () => toldStep("redo");

export function backToRevision(rev: number): Promise<EditAnswer | undefined> {
  return queued(async () => {
    const tl = readNow().tl;
    if (!tl?.id) return undefined;
    const answer = await post<EditAnswer>(`timelines/${encodeURIComponent(tl.id)}/back`, { rev, by: "you" });
    if (answer.status === "ok" && answer.timeline && readNow().tl?.id === tl.id) {
      merge({ tl: answer.timeline, rev: answer.new_revision ?? readNow().rev });
      void readHistory();
    }
    return answer;
  });
}

// The artist's go-back: a toast says where it went, with an undo.
export async function goBackTo(step: { rev: number; label: string }): Promise<void> {
  const fallback = translate("Couldn’t go back to that point");
  try {
    const answer = await backToRevision(step.rev);
    if (!answer) return;
    if (answer.status === "ok") notify(translate("Back to “{what}”", { what: step.label }), { undo: () => void undoEdit() });
    else notify(fallback, { bad: true });
  } catch (error) {
    notifyFailure(error, fallback);
  }
}


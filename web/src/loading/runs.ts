// The project's agent runs and proposals as the event stream keeps them:
// run events carry only the steps from `from` on, merged into the stored run.
// Also which agent, model and effort a new run uses, the sentences sent with
// every prompt, and starting, stopping and answering runs; asking from the
// page is in ask-agent.
import { englishName, translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import type { Timeline } from "../lib/records";
import { secondsText, timelineTimeCode } from "../lib/timeline";
import type { ChatPrefs } from "../state/chat-prefs";
import { coalescing, get, post } from "../state/requests";
import { merge, readNow, upsert, type Json, type Proposal } from "../state/store";

export interface ModelChoice {
  id: string;
  name?: string;
  note?: string;
  efforts?: string[];
}

export interface Harness extends Json {
  id: string;
  name?: string;
  status?: string;
  note?: string;
  model?: string;
  models?: ModelChoice[];
  custom?: boolean;
}

// The incoming run with the stored steps before `from`; undefined when the
// stored run does not hold that many steps, so the caller reads them all.
export function mergeRunEvent(stored: Json | undefined, incoming: Json, from: number): Json | undefined {
  if (from === 0) return incoming;
  const steps = stored?.steps;
  if (!Array.isArray(steps) || steps.length < from) return undefined;
  const merged: Json = { ...incoming, steps: [...steps.slice(0, from), ...((incoming.steps as unknown[]) ?? [])] };
  if (Array.isArray(stored?.images) && stored.images.length > 0) merged.images = stored.images;
  return merged;
}

export const reloadRuns = coalescing(async () => {
  const answer = await get<Json[]>("agent/runs");
  merge({ runs: Array.isArray(answer) ? answer : [] });
});

export const reloadProposals = coalescing(async () => {
  const answer = await get<Proposal[]>("proposals?all=1&drafts=1");
  const list = Array.isArray(answer) ? answer : [];
  merge({ proposals: list.filter((p) => !p.draft), drafts: list.filter((p) => p.draft) });
});

interface AgentsAnswer {
  harnesses?: Harness[];
  default?: string;
}

export async function readAgents(): Promise<void> {
  const answer = await get<AgentsAnswer>("agents");
  const harnesses = Array.isArray(answer.harnesses) ? answer.harnesses : [];
  merge({ harnesses, defaultHarness: answer.default ?? "", hasAgent: harnesses.some((h) => h.status === "ready") });
}

const runsReadListeners = new Set<(runs: Json[]) => void>();

export function onRunsRead(listener: (runs: Json[]) => void): () => void {
  runsReadListeners.add(listener);
  return () => runsReadListeners.delete(listener);
}

// Runs and proposals together, then the agents.
export async function readRunsAndAgents(): Promise<void> {
  const [runs, proposals] = await Promise.all([get<Json[]>("agent/runs"), get<Proposal[]>("proposals?all=1&drafts=1")]);
  const list = Array.isArray(proposals) ? proposals : [];
  const runList = Array.isArray(runs) ? runs : [];
  merge({ runs: runList, proposals: list.filter((p) => !p.draft), drafts: list.filter((p) => p.draft) });
  for (const listener of runsReadListeners) listener(runList);
  await readAgents();
}

// The same read telling the artist when it fails.
export async function readRunsShown(): Promise<void> {
  try {
    await readRunsAndAgents();
  } catch (error) {
    notifyFailure(error, translate("The agent’s conversations couldn’t be read"));
  }
}

// Agent choice.

export function chosenHarness(harnesses: readonly Harness[], defaultHarness: string, prefs: Pick<ChatPrefs, "harness">): Harness | undefined {
  const wanted = prefs.harness || defaultHarness;
  return harnesses.find((h) => h.id === wanted) ?? harnesses.find((h) => h.id === defaultHarness) ?? harnesses[0];
}

export function harnessOfThread(
  thread: string | undefined,
  runs: readonly Json[],
  harnesses: readonly Harness[],
  defaultHarness: string,
  prefs: Pick<ChatPrefs, "harness">,
): Harness | undefined {
  const first = thread ? runs.find((r) => r.thread === thread) : undefined;
  const named = first ? harnesses.find((h) => h.id === first.agent) : undefined;
  return named ?? chosenHarness(harnesses, defaultHarness, prefs);
}

export function chosenModel(harness: Harness | undefined, prefs: Pick<ChatPrefs, "model">): ModelChoice | undefined {
  const models = harness?.models ?? [];
  const wanted = (harness && prefs.model[harness.id]) || harness?.model;
  return models.find((m) => m.id === wanted) ?? models[0];
}

export function chosenEffort(model: ModelChoice | undefined, wanted: string): string {
  const levels = model?.efforts ?? [];
  if (levels.includes(wanted)) return wanted;
  if (levels.includes("medium")) return "medium";
  return levels[0] ?? "";
}

export function runOptions(
  harness: Harness | undefined,
  prefs: ChatPrefs,
  images?: string[],
  again?: boolean,
): Json {
  const out: Json = {};
  const model = chosenModel(harness, prefs);
  if (harness?.id) out.agent = harness.id;
  if (model?.id) out.model = model.id;
  const effort = chosenEffort(model, prefs.effort);
  if (effort) out.effort = effort;
  if (images && images.length > 0) out.images = images;
  if (again) out.again = true;
  return out;
}

// Prompt sentences, in English for the agent whatever the page's language.

export function languageSentence(locale: string): string {
  if (locale === "en-US") return "";
  // The language list names it "English (UK)"; the agent reads it better so.
  const name = locale === "en-GB" ? "British English" : englishName(locale);
  return `The artist's app is in ${name}: reply in ${name}, unless they write to you in another language.`;
}

export interface ContextInput {
  tl?: Timeline;
  lite: boolean;
  page: string;
  playhead: number;
  // What it tells of the view, which sits above runs.
  view: { sel: readonly string[]; recIn?: number; recOut?: number; src?: string };
}

const pageNames: Record<string, string> = { media: "Media", edit: "Edit", deliver: "Deliver" };

export function contextSentence({ tl, lite, page, playhead, view }: ContextInput): string {
  if (!tl) return "";
  const time = (frame: number) => (lite ? secondsText(frame, tl.fps) : timelineTimeCode(tl, frame));
  const parts: string[] = [];
  const where = lite ? "open in Lite, which counts time in seconds from the start." : `open on the ${pageNames[page] ?? page} page.`;
  parts.push(`The artist has the timeline “${tl.name}” (id ${tl.id}) ${where}`);
  const at = Math.round(playhead);
  parts.push(`The playhead is at ${time(at)} (record frame ${at}).`);
  const selected = view.sel.map((id) => tl.clips.find((c) => c.id === id)).filter((c) => c !== undefined);
  if (selected.length > 0) {
    const list = selected.map((c) => `${c.id} (${c.src} on ${c.track}, ${time(c.at)}–${time(c.at + c.len)})`);
    parts.push(`Selected: ${list.join(", ")}.`);
  }
  if (view.recIn !== undefined || view.recOut !== undefined) {
    const mark = (f: number | undefined) => (f === undefined ? "none" : `${time(f)} (frame ${f})`);
    parts.push(`Timeline marks: in ${mark(view.recIn)}, out ${mark(view.recOut)}.`);
  }
  if (view.src) parts.push(`The source viewer has ${view.src}.`);
  return parts.join(" ");
}

// Actions.

export async function startRun(prompt: string, context: string, thread: string | undefined, extra: Json): Promise<Json> {
  const tl = readNow().tl;
  if (!tl) throw new Error("No timeline open");
  const run = await post<Json>("agent/runs", { prompt, timeline: tl.id, context, thread: thread ?? "", ...extra });
  const runs = readNow().runs;
  if (!runs.some((r) => r.id === run.id)) merge({ runs: upsert(runs, run) });
  return run;
}

export function cancelRun(id: string): Promise<unknown> {
  return post(`agent/runs/${encodeURIComponent(id)}/cancel`, {});
}

export function answerRun(id: string, ask: string, option: string, extra: Json = {}): Promise<unknown> {
  return post(`agent/runs/${encodeURIComponent(id)}/ask`, { ask, option, ...extra });
}

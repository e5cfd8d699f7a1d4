// What a proposal says on the bar and its card: what it touches, its
// reasons, what no longer fits, and the tooltips that count the artist's
// edits riding on it. Texts only: the components are beside it.
import { misfitLine, misfitsOf, yourEdits } from "../app/proposal-actions";
import type { Json, Proposal } from "../state/store";
import { plural, translate } from "../i18n/language";
import type { Clip, Timeline } from "../lib/records";
import { timeCode } from "../lib/timeline";

export interface Effects {
  duration?: number;
  added?: string[];
  removed?: string[];
  changed?: string[];
  moved?: string[];
  markers?: number;
}

// Past this many moved clips, a ripple: the moved clips are not named.
const namedMoves = 6;

export function effectsOf(p: Proposal): Effects {
  return (p.effects && typeof p.effects === "object" ? p.effects : {}) as Effects;
}

function clipWord(clip: Clip): string {
  if (clip.title) return translate("the title “{name}”", { name: clip.title.text.split("\n")[0] });
  if (clip.motion) return translate("the motion graphic “{name}”", { name: clip.motion.name });
  if (clip.adjustment) return translate("the adjustment layer");
  return clip.src;
}

function touchedNames(effects: Effects, after: Timeline | undefined, live: Timeline | undefined): string[] {
  const moved = effects.moved ?? [];
  const lookups: Array<[string[], Timeline | undefined]> = [
    [effects.added ?? [], after],
    [effects.changed ?? [], after],
    [effects.removed ?? [], live],
    [moved.length > namedMoves ? [] : moved, after],
  ];
  const names: string[] = [];
  for (const [ids, tl] of lookups) {
    for (const id of ids) {
      const clip = tl?.clips.find((c) => c.id === id);
      if (!clip) continue;
      const name = clipWord(clip);
      if (!names.includes(name)) names.push(name);
    }
  }
  return names;
}

// The effects summary; `live` is the timeline without the proposal.
export function effectsSummary(p: Proposal, live: Timeline | undefined): string {
  const effects = effectsOf(p);
  const names = touchedNames(effects, p.after, live);
  const phrases: string[] = [];
  if (names.length > 3) phrases.push(translate("touches {n} shots", { n: names.length }));
  else if (names.length > 0) phrases.push(translate("touches {names}", { names: names.join(", ") }));
  const markers = effects.markers ?? 0;
  if (markers > 0) phrases.push(plural(markers, "{n} marker added", "{n} markers added", { n: markers }));
  if (markers < 0) phrases.push(plural(-markers, "{n} marker removed", "{n} markers removed", { n: -markers }));
  const duration = effects.duration ?? 0;
  if (duration !== 0) {
    phrases.push(`${duration > 0 ? "+" : "\u2212"}${timeCode(Math.abs(duration), live?.fps || p.after?.fps || 29.97)}`);
  } else if (names.length > 0) {
    phrases.push(translate("length unchanged"));
  }
  if ((effects.moved ?? []).length > namedMoves) phrases.push(translate("what follows moves with it"));
  return phrases.join(" · ");
}

// The bar's summary, with the artist's edits on it counted.
export function barSummary(p: Proposal, live: Timeline | undefined): string {
  const summary = effectsSummary(p, live);
  const n = yourEdits(p);
  if (n === 0) return summary;
  const yours = plural(n, "with your edit", "with your {n} edits", { n });
  return summary ? `${summary} · ${yours}` : yours;
}

function normalised(line: string): string {
  return line.toLowerCase().replace(/\s+/g, " ").replace(/[\s.,;:!]+$/, "").trim();
}

const wordsOf = (text: string) => text.toLowerCase().match(/[a-z0-9_]+/g) ?? [];

// The reasons a card shows: each once, and none that mostly repeats the label.
export function shownReasons(why: unknown, label: string): string[] {
  const lines = Array.isArray(why) ? why.filter((w): w is string => typeof w === "string") : [];
  const labelWords = new Set(wordsOf(label));
  const seen = new Set<string>();
  const out: string[] = [];
  for (const line of lines) {
    const key = normalised(line);
    if (seen.has(key)) continue;
    seen.add(key);
    const words = wordsOf(line);
    const shared = words.filter((w) => labelWords.has(w)).length;
    if (words.length === 0 || shared / words.length < 0.6) out.push(line);
  }
  return out;
}

export function misfitCount(p: Proposal): string {
  const n = misfitsOf(p).length;
  if (n === 0) return translate("no longer fits the cut");
  return plural(n, "{n} edit no longer fits", "{n} edits no longer fit", { n });
}

export function misfitList(p: Proposal): string[] {
  const misfits = misfitsOf(p);
  const lines = misfits.slice(0, 3).map(misfitLine);
  if (misfits.length > 3) lines.push(translate("and {n} more", { n: misfits.length - 3 }));
  return lines;
}

export function keepTip(p: Proposal): string {
  const n = yourEdits(p);
  if (n === 0) return translate("Keep the proposal");
  return plural(n, "Keep the proposal, with your edit on it", "Keep the proposal, with your {n} edits on it", { n });
}

export function discardTip(p: Proposal): string {
  const n = yourEdits(p);
  if (n === 0) return translate("Discard the proposal");
  return plural(n, "Discard the proposal, with your edit on it", "Discard the proposal, with your {n} edits on it", { n });
}

// Who made it: its own agent name, else the name of the agent its run used.
export function agentName(p: Proposal, runs: readonly Json[] = [], harnesses: readonly Json[] = []): string {
  if (typeof p.agent === "string" && p.agent !== "") return p.agent;
  const agent = runs.find((r) => r.id === p.run)?.agent;
  if (typeof agent !== "string" || agent === "") return "";
  const named = harnesses.find((h) => h.id === agent)?.name;
  return typeof named === "string" && named !== "" ? named : agent;
}

export function labelOf(p: Proposal): string {
  return typeof p.label === "string" ? p.label : "";
}

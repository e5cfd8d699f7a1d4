// A run's steps as the transcript draws them: tool calls gathered into
// groups between the other steps, with their summaries and durations.
import { currentLocale, plural, translate } from "../i18n/language";
import type { Json } from "../state/store";

export interface Step extends Json {
  kind?: string;
  tool?: string;
  text?: string;
  status?: string;
  id?: string;
  time?: string;
  image?: string;
  note?: string;
}

export type Item = { kind: "group"; steps: Step[]; end: number } | { kind: "step"; step: Step };

const dropped = /^(?:ToolSearch|Skill|SubagentHandback|TodoWrite)\b/;
export const sentOut = /^(?:Task|Agent): /;

export const isDropped = (step: Step) => step.kind === "tool" && dropped.test(step.text ?? "");

const timeOf = (step: Step) => (step.time ? Date.parse(step.time) : NaN);

// `openEnd` is the end of the last group: the clock while the run runs,
// else its end.
export function groupSteps(steps: readonly Step[], openEnd: number): Item[] {
  const items: Item[] = [];
  let group: Step[] = [];
  const close = (end: number) => {
    if (group.length > 0) items.push({ kind: "group", steps: group, end });
    group = [];
  };
  for (const step of steps) {
    if (isDropped(step)) continue;
    if (step.kind === "tool") {
      group.push(step);
      continue;
    }
    close(timeOf(step));
    items.push({ kind: "step", step });
  }
  close(openEnd);
  return items;
}

function joined(phrases: string[]): string {
  const text = new Intl.ListFormat(currentLocale(), { type: "conjunction" }).format(phrases);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function groupSummary(steps: readonly Step[], lite: boolean): string {
  let agents = 0;
  const counts = new Map<string, number>();
  for (const step of steps) {
    if (sentOut.test(step.text ?? "")) agents++;
    else counts.set(step.tool ?? "", (counts.get(step.tool ?? "") ?? 0) + 1);
  }
  const phrases: string[] = [];
  if (agents > 0) phrases.push(plural(agents, "sent out {n} agent", "sent out {n} agents"));
  let other = 0;
  for (const [tool, n] of counts) {
    if (tool === "inspect") phrases.push(n === 1 ? translate("read the project") : translate("read the project {n} times", { n }));
    else if (tool === "look") phrases.push(plural(n, "looked {n} time", "looked {n} times"));
    else if (tool === "edit") phrases.push(plural(n, "made {n} edit", "made {n} edits"));
    else if (tool === "brief") phrases.push(translate("wrote down the brief"));
    else if (tool === "name") phrases.push(translate("named the proposal"));
    else if (tool === "run") phrases.push(plural(n, "ran {n} script", "ran {n} scripts"));
    else if (tool === "deliver") phrases.push(lite ? translate("exported") : translate("rendered"));
    else other += n;
  }
  if (other > 0) {
    if (phrases.length > 0) phrases.push(plural(other, "{n} other step", "{n} other steps"));
    else if (steps.length === 1) phrases.push(steps[0].text ?? "");
    else phrases.push(translate("took {n} steps", { n: steps.length }));
  }
  return joined(phrases);
}

export function duration(ms: number): string {
  const s = Math.max(0, Math.round(ms / 1000));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
  return `${Math.floor(s / 3600)}h ${Math.floor(s / 60) % 60}m`;
}

// A card takes answers only while it waits and its run still runs.
export const cardOpen = (step: Step, runStatus: unknown) => step.status === "waiting" && runStatus === "running";

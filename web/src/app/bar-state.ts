// What the top bar's progress pills read, and the name of a new version.
import { translate } from "../i18n/language";
import { importWorking, renderWorking } from "../lib/status";
import type { Json } from "../state/store";

export interface Pill {
  text: string;
  pct: number;
  tip?: string;
}

const percent = (progress: unknown) => Math.round((typeof progress === "number" ? progress : 0) * 100);

export function importPill(imports: readonly Json[]): Pill | undefined {
  const active = imports.filter((i) => importWorking(i.status as string));
  if (active.length === 0) return undefined;
  const working = active.find((i) => i.status === "working");
  const text = active.length > 1 ? translate("Importing {n} files", { n: active.length }) : translate("Importing");
  const tip = working
    ? [working.name, working.step].filter((part) => typeof part === "string" && part !== "").join(" · ")
    : translate("Waiting to import");
  return { text, pct: working ? percent(working.progress) : 0, tip };
}

export function renderPill(jobs: readonly Json[]): Pill | undefined {
  const active = jobs.filter((j) => renderWorking(j.status as string));
  if (active.length === 0) return undefined;
  const shown = active.find((j) => j.status !== "queued") ?? active[active.length - 1];
  const pct = shown.status === "running" ? percent(shown.progress) : 0;
  let text = shown.status === "checking" ? translate("Checking") : translate("Rendering {pct}%", { pct });
  if (active.length > 1) text += " · " + translate("{n} waiting", { n: active.length - 1 });
  return { text, pct };
}

// "Cut" and "Cut · v2" both make the next "Cut · v{n}".
export function versionName(name: string, timelines: readonly Json[]): string {
  const base = name.replace(/ · v\d+$/, "");
  const n = timelines.filter((t) => typeof t.name === "string" && t.name.startsWith(base)).length + 1;
  return `${base} · v${n}`;
}

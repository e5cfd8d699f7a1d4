// What the Lite top bar's progress pills read: the first active import and
// the export job under way.
import type { Pill } from "../app/bar-state";
import { translate } from "../i18n/language";
import { importWorking, renderBusy } from "../lib/status";
import type { Json } from "../state/store";

const percent = (progress: unknown) => Math.round((typeof progress === "number" ? progress : 0) * 100);

export function liteImportPill(imports: readonly Json[]): Pill | undefined {
  const active = imports.filter((i) => importWorking(i.status as string));
  if (active.length === 0) return undefined;
  const text = active.length > 1 ? translate("Importing {n}", { n: active.length }) : translate("Importing");
  return { text, pct: percent(active[0].progress) };
}

export function liteJobPill(jobs: readonly Json[]): Pill | undefined {
  const job = jobs.find((j) => renderBusy(j.status as string));
  if (!job) return undefined;
  const pct = percent(job.progress);
  return { text: job.status === "checking" ? translate("Checking") : translate("Exporting {pct}%", { pct }), pct };
}

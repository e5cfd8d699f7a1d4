// What still works in the open projects: the rows the close, quit and
// restart questions show before that work is stopped.
import type { ReactElement } from "react";
import type { ProjectSummary } from "../app/project-rows";
import { plural, translate } from "../i18n/language";
import { StatusMark, type MarkStatus } from "../kit/controls";
import css from "./work-list.module.css";

export interface WorkRow {
  key: string;
  text: string;
  project: string;
  mark: MarkStatus;
  progress?: number;
}

// Per project: its conversations, then its renders, then its imports.
export function workRows(summaries: readonly ProjectSummary[]): WorkRow[] {
  const rows: WorkRow[] = [];
  for (const p of summaries) {
    for (const run of p.runs) {
      rows.push({ key: run.id, text: run.title || translate("A conversation"), project: p.name, mark: run.waiting ? "needs" : "working" });
    }
    if (p.renders > 0) {
      rows.push({ key: `${p.id}:r`, text: plural(p.renders, "A render", "{n} renders"), project: p.name, mark: "rendering", progress: p.render ?? 0 });
    }
    if (p.imports > 0) {
      rows.push({ key: `${p.id}:i`, text: plural(p.imports, "Importing a file", "Importing {n} files"), project: p.name, mark: "working" });
    }
  }
  return rows;
}

export function workCount(summaries: readonly ProjectSummary[]): number {
  return summaries.reduce((sum, p) => sum + p.turns + p.renders + p.imports, 0);
}

export function WorkList({ open }: { open: readonly ProjectSummary[] }): ReactElement {
  return (
    <ul className={css.list}>
      {workRows(open).map((row) => (
        <li key={row.key} className={css.row}>
          <StatusMark status={row.mark} progress={row.progress} />
          <span className={css.text}>{row.text}</span>
          <span className={css.project}>{row.project}</span>
        </li>
      ))}
    </ul>
  );
}

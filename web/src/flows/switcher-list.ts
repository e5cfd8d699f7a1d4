// The rules of the projects switcher's list, the work count of the
// "What is working" pill, and how long ago something happened.
import type { ProjectSummary, RecentProject, RowPick } from "../app/project-rows";
import { currentLocale, translate } from "../i18n/language";
import { clamp } from "../kit/small";

export const recentShown = 8;

export function matches(text: string, query: string): boolean {
  return query === "" || text.toLowerCase().includes(query.toLowerCase());
}

// Open projects found by name or path keep every run; the others only the
// runs whose title is found, and drop out without one.
export function filterOpen(open: readonly ProjectSummary[], query: string): ProjectSummary[] {
  const out: ProjectSummary[] = [];
  for (const project of open) {
    if (matches(project.name, query) || matches(project.path, query)) {
      out.push(project);
      continue;
    }
    const runs = project.runs.filter((r) => matches(r.title, query));
    if (runs.length > 0) out.push({ ...project, runs });
  }
  return out;
}

export function filterRecent(recent: readonly RecentProject[], open: readonly ProjectSummary[], query: string): RecentProject[] {
  const opened = new Set(open.map((p) => p.path));
  return recent
    .filter((r) => !opened.has(r.path) && !r.gone && (matches(r.name, query) || matches(r.path, query)))
    .slice(0, recentShown);
}

export function switcherRows(open: readonly ProjectSummary[], recent: readonly RecentProject[]): RowPick[] {
  const rows: RowPick[] = [];
  for (const project of open) {
    rows.push({ kind: "open", project });
    for (const run of project.runs) rows.push({ kind: "run", project, run });
  }
  for (const r of recent) rows.push({ kind: "recent", recent: r });
  return rows;
}

export function rowKey(row: RowPick): string {
  if (row.kind === "open") return row.project.id;
  if (row.kind === "run") return row.run.id;
  return row.recent.path;
}

// The row at the index, or the last one when the index is past the end.
export function highlightedRow(rows: readonly RowPick[], index: number): RowPick | undefined {
  return rows[Math.min(index, rows.length - 1)];
}

export function movedIndex(index: number, step: number, rows: number): number {
  return clamp(index + step, 0, Math.max(0, rows - 1));
}

export type FindKey = { move: number } | { pick: true; newWindow: boolean };

// What a key in the find field does; nothing for the keys it leaves alone.
export function findKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): FindKey | undefined {
  if (event.key === "ArrowDown") return { move: 1 };
  if (event.key === "ArrowUp") return { move: -1 };
  if (event.key === "Enter") return { pick: true, newWindow: event.ctrlKey || event.metaKey };
  return undefined;
}

// Renders and imports of this window's project show in its own pages.
export function countWork(summaries: readonly ProjectSummary[], current: string | undefined): { working: number; needs: number } {
  let working = 0;
  let needs = 0;
  for (const s of summaries) {
    needs += s.needs;
    working += Math.max(0, s.turns - s.needs);
    if (s.id !== current) working += s.renders + s.imports;
  }
  return { working, needs };
}

// How long ago, in words; nothing for an unreadable time.
export function timeAgo(when: unknown, now = Date.now()): string {
  const at = typeof when === "string" || typeof when === "number" ? new Date(when).getTime() : NaN;
  const seconds = (now - at) / 1000;
  if (!Number.isFinite(seconds)) return "";
  if (seconds < 90) return translate("just now");
  if (seconds < 5400) return translate("{n} min ago", { n: Math.round(seconds / 60) });
  if (seconds < 129600) return translate("{n} h ago", { n: Math.round(seconds / 3600) });
  if (seconds < 1209600) return translate("{n} days ago", { n: Math.round(seconds / 86400) });
  return new Date(at).toLocaleDateString(currentLocale());
}

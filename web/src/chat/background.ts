// A conversation's work in the background: the scripts and renders the
// agent started in its thread.
import type { Json } from "../state/store";
import { isActive } from "../lib/status";

export interface WorkItem {
  id: string;
  kind: "script" | "render";
  label: string;
  status: string;
  progress: number;
  started: string;
  ended: string;
  error: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export const itemActive = (item: WorkItem) => isActive(item.kind, item.status);

export function workItems(thread: string, background: readonly Json[], jobs: readonly Json[]): WorkItem[] {
  const scripts: WorkItem[] = background
    .filter((b) => b.kind === "script" && b.thread === thread)
    .map((b) => ({
      id: text(b.id),
      kind: "script",
      label: text(b.label),
      status: text(b.status),
      progress: typeof b.progress === "number" ? b.progress : 0,
      started: text(b.started),
      ended: text(b.ended),
      error: text(b.error),
    }));
  const renders: WorkItem[] = jobs
    .filter((j) => j.thread === thread)
    .map((j) => ({
      id: text(j.id),
      kind: "render",
      label: text(j.name),
      status: text(j.status),
      progress: typeof j.progress === "number" ? j.progress : 0,
      started: text(j.created),
      ended: text(j.finished),
      error: text(j.error),
    }));
  return [...scripts, ...renders].sort((a, b) => b.started.localeCompare(a.started));
}

// Every active item, and the finished ones not cleared that ended (or
// started) no earlier than the newest turn began.
export function shownItems(items: readonly WorkItem[], cleared: ReadonlySet<string>, newestStart: string): WorkItem[] {
  return items.filter((i) => itemActive(i) || (!cleared.has(i.id) && (i.ended || i.started) >= newestStart));
}

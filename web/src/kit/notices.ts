// Notices (toasts): the newest three show, each for its own time.
import { useSyncExternalStore } from "react";
import { translate } from "../i18n/language";
import { leftProject } from "../state/requests";
import { errorDetail, errorTitle, sentence, stoppedAnswering } from "./failure";

export interface NoticeAction {
  label: string;
  run(): void;
}

export interface Notice {
  id: number;
  title: string;
  description?: string;
  timeout: number;
  priority?: "high";
  action?: NoticeAction;
  data: { bad?: boolean; later?: string };
}

export interface NotifyOptions {
  line?: string;
  bad?: boolean;
  action?: NoticeAction;
  later?: string;
  undo?: () => void;
}

export const timeouts = { news: 2400, undo: 6000, failure: 8000, action: 9000 } as const;
export const shownAtOnce = 3;

let notices: Notice[] = [];
let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();
const watchers = new Set<() => void>();
let globalRetry: (() => void) | undefined;

function changed(next: Notice[]): void {
  notices = next;
  for (const watcher of watchers) watcher();
}

export function dismiss(id: number): void {
  clearTimeout(timers.get(id));
  timers.delete(id);
  if (notices.some((n) => n.id === id)) changed(notices.filter((n) => n.id !== id));
}

function shape(title: string, options: NotifyOptions): Omit<Notice, "id"> {
  if (options.bad) {
    return { title, description: options.line, timeout: timeouts.failure, priority: "high", action: options.action, data: { bad: true } };
  }
  if (options.action) {
    const later = options.later ?? translate("Later");
    return { title, description: options.line, timeout: timeouts.action, action: options.action, data: { later } };
  }
  if (options.undo) {
    const undo = options.undo;
    const action = { label: translate("Undo"), run: () => { undo(); notify(translate("Undone")); } };
    return { title, description: options.line, timeout: timeouts.undo, action, data: {} };
  }
  return { title, description: options.line, timeout: timeouts.news, data: {} };
}

export function notify(title: string, options: NotifyOptions = {}): number {
  const id = nextId++;
  const notice = { id, ...shape(title, options) };
  const kept = [notice, ...notices];
  for (const dropped of kept.slice(shownAtOnce)) dismiss(dropped.id);
  changed(kept.slice(0, shownAtOnce));
  timers.set(id, setTimeout(() => dismiss(id), notice.timeout));
  return id;
}

export function setGlobalRetry(retry: (() => void) | undefined): void {
  globalRetry = retry;
}

// An answer for a project the page has left tells nothing: 0, no notice.
export function notifyFailure(error: unknown, fallback: string, retry?: () => void): number {
  if (leftProject(error)) return 0;
  const title = errorTitle(error, fallback);
  const line = errorDetail(error, title) || undefined;
  const again = retry ?? (stoppedAnswering(error) ? globalRetry : undefined);
  const action = again ? { label: translate("Try again"), run: again } : undefined;
  return notify(title, { bad: true, line, action });
}

// A refusal the backend answered: the page's own words as the title, in the
// page's language, and the backend's as its line.
export function notifyRefused(title: string, said: string | undefined): number {
  const line = said ? sentence(said) : "";
  return notify(title, { bad: true, line: line && line !== sentence(title) ? line : undefined });
}

// Newest first.
export function currentNotices(): Notice[] {
  return notices;
}

export function useNotices(): Notice[] {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => notices,
  );
}

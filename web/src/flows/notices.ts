// Telling the artist that something needs them or has finished: a toast
// while this window has the focus, else a desktop notice through the shell;
// and the count of projects waiting for the artist on the taskbar badge.
import { useEffect } from "react";
import { projectId } from "../state/address";
import { goToProject, readSummaries, whereShown, type ProjectRun, type ProjectSummary } from "../app/project-rows";
import { readNow, subscribe, type AppState, type Json } from "../state/store";
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { backendRestartedEvent, notify as notifyDesktop, setBadge } from "../lib/shell";

const newsPrefix = "tulvo-editor:news:";
// Windows that see the same change within this time announce it once.
export const claimMs = 10_000;

// A claim stamped in the future (the clock was set back) blocks nothing.
function fresh(stamp: string | null, now: number): boolean {
  const age = now - Number(stamp);
  return stamp !== null && age >= 0 && age < claimMs;
}

// Old claims are dropped as new ones are made, so the entries stay few.
function dropStaleClaims(now: number): void {
  const stale: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (key?.startsWith(newsPrefix) && !fresh(localStorage.getItem(key), now)) stale.push(key);
  }
  for (const key of stale) localStorage.removeItem(key);
}

export function claimNews(key: string): boolean {
  const now = Date.now();
  try {
    if (fresh(localStorage.getItem(newsPrefix + key), now)) return false;
    dropStaleClaims(now);
    localStorage.setItem(newsPrefix + key, String(now));
    return true;
  } catch {
    return true;
  }
}

export function notifyOn(): boolean {
  return readNow().app?.notify !== false;
}

const hasFocus = () => document.hasFocus();

export async function announce(summary: ProjectSummary, title: string, line: string, thread?: string): Promise<void> {
  const toast = () => {
    const open = () => void goToProject(summary, thread ? { thread } : {});
    notify(title, { line, action: { label: translate("Open"), run: open }, later: translate("Later") });
  };
  if (hasFocus() || !notifyOn()) {
    toast();
    return;
  }
  if (!(await notifyDesktop(title, line))) toast();
}

function needsNews(now: ProjectSummary): void {
  const run = now.runs.find((r) => r.waiting);
  if (!claimNews(`${now.id}:needs:${run?.id ?? ""}:${now.needs}`)) return;
  const title = translate("{name} needs you", { name: now.name });
  void announce(now, title, run?.title || translate("The agent asks something"), run?.thread || undefined);
}

function finishedNews(now: ProjectSummary, before: ProjectSummary): void {
  // The window that shows the project tells its own finishes.
  if (!hasFocus() && whereShown(now).other) return;
  const ended: ProjectRun | undefined = before.runs.find((r) => !now.runs.some((n) => n.id === r.id));
  if (!claimNews(`${now.id}:${now.state}:${ended?.id ?? ""}`)) return;
  const title =
    now.state === "done"
      ? translate("{name} is done", { name: now.name })
      : translate("{name} stopped with a problem", { name: now.name });
  void announce(now, title, ended?.title || translate("The agent finished"), ended?.thread || undefined);
}

function watchOpenProjects(): () => void {
  let seen: readonly Json[] | undefined;
  let previous: Map<string, ProjectSummary> | undefined;
  const check = () => {
    const s = readNow();
    // The list before the app has loaded is not one the backend sent.
    if (s.app === undefined || s.open === seen) return;
    seen = s.open;
    const summaries = readSummaries(s.open);
    setBadge(summaries.filter((p) => p.needs > 0).length);
    const before = previous;
    previous = new Map(summaries.map((p) => [p.id, p]));
    if (!before) return;
    const here = projectId();
    for (const now of summaries) {
      const then = before.get(now.id);
      if (!then || now.id === here) continue;
      if (now.needs > then.needs) needsNews(now);
      else if ((now.state === "done" || now.state === "failed") && now.state !== then.state) finishedNews(now, then);
    }
  };
  check();
  return subscribe(check);
}

export function useProjectWatch(): void {
  useEffect(() => watchOpenProjects(), []);
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const finished = (status: unknown) => status === "done" || status === "failed";
const activeJob = new Set(["queued", "running", "checking"]);

// The entries that moved from an active status to done or failed.
function endedSince(now: readonly Json[], before: readonly Json[], active: (status: unknown) => boolean): Json[] {
  const was = new Map(before.map((e) => [e.id, e.status]));
  return now.filter((e) => finished(e.status) && active(was.get(e.id)));
}

function runText(run: Json, s: AppState): string {
  if (run.status === "failed") return translate("The agent stopped with a problem");
  if (s.proposals.some((p) => p.id === run.proposal && p.status === "open")) return translate("The agent’s proposal is ready");
  return translate("The agent finished");
}

const lastPart = (path: unknown) => text(path).split(/[/\\]/).pop() ?? "";

function jobText(job: Json, lite: boolean): string {
  const name = lastPart(job.path) || lastPart(job.file) || text(job.name);
  if (lite) return job.status === "failed" ? translate("The export failed") : translate("Exported {name}", { name });
  return job.status === "failed" ? translate("The render failed") : translate("Rendered {name}", { name });
}

function watchOwnProject(): () => void {
  let before = readNow();
  let beforeProject = projectId();
  return subscribe(() => {
    const s = readNow();
    const project = projectId();
    const then = before;
    const switched = project !== beforeProject;
    before = s;
    beforeProject = project;
    if (s.runs === then.runs && s.jobs === then.jobs) return;
    if (project === undefined || switched || hasFocus() || s.app?.notify === false) return;
    const lite = s.app?.mode === "lite";
    const texts = [
      ...endedSince(s.runs, then.runs, (status) => status === "running").map((run) => runText(run, s)),
      ...endedSince(s.jobs, then.jobs, (status) => activeJob.has(status as string)).map((job) => jobText(job, lite)),
    ];
    const name = text(s.project?.name);
    for (const body of texts) void notifyDesktop(name, body);
  });
}

// The backend started again: a render it was running starts over from its
// beginning, which the artist is told rather than left to find.
function watchRestarts(): () => void {
  const heard = () => {
    if (readNow().jobs.some((job) => job.status === "running" || job.status === "checking"))
      notify(translate("tulvolabs started its service again"), { line: translate("The render that was running starts over from its beginning.") });
  };
  window.addEventListener(backendRestartedEvent, heard);
  return () => window.removeEventListener(backendRestartedEvent, heard);
}

export function useFinishNotices(): void {
  useEffect(() => {
    const stopOwn = watchOwnProject();
    const stopRestarts = watchRestarts();
    return () => {
      stopOwn();
      stopRestarts();
    };
  }, []);
}

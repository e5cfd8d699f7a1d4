// The rows of the projects open in the backend, with their conversations, and
// the moves that take this window (or another) to one of them.
import type { MouseEvent, ReactElement } from "react";
import { translate } from "../i18n/language";
import { StatusMark, statusWord, type MarkStatus } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { classList, leftToRight } from "../kit/small";
import { focusWindow, inShell, openWindow, windowLabel } from "../lib/shell";
import { setThread } from "../view/view";
import { pageAddress, projectId } from "../state/address";
import { openProjectHere, openProjectId } from "./home";
import { loadApp } from "../loading/load";
import { switchProject } from "../loading/project";
import { readNow, type Json } from "../state/store";
import css from "./project-rows.module.css";

export interface ProjectWindow {
  label: string;
  n: number;
}

export interface ProjectRun {
  id: string;
  thread: string;
  title: string;
  status: string;
  waiting: boolean;
  timeline: string;
  timeline_name: string;
}

// One entry of the app store's `open` list, read with defaults.
export interface ProjectSummary {
  id: string;
  name: string;
  path: string;
  state: MarkStatus;
  windows: ProjectWindow[];
  turns: number;
  renders: number;
  imports: number;
  needs: number;
  render?: number;
  runs: ProjectRun[];
}

export interface RecentProject {
  path: string;
  name: string;
  opened?: string;
  gone?: boolean;
  found?: boolean;
}

export type RowPick =
  | { kind: "open"; project: ProjectSummary }
  | { kind: "run"; project: ProjectSummary; run: ProjectRun }
  | { kind: "recent"; recent: RecentProject };

const states: readonly MarkStatus[] = ["idle", "working", "rendering", "needs", "done", "failed"];

const text = (value: unknown) => (typeof value === "string" ? value : "");
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const list = (value: unknown): Json[] => (Array.isArray(value) ? value.filter((v) => v && typeof v === "object") : []);

function readRun(entry: Json): ProjectRun {
  return {
    id: text(entry.id),
    thread: text(entry.thread),
    title: text(entry.title),
    status: text(entry.status),
    waiting: entry.waiting === true,
    timeline: text(entry.timeline),
    timeline_name: text(entry.timeline_name),
  };
}

export function readSummary(entry: Json): ProjectSummary {
  const state = states.includes(entry.state as MarkStatus) ? (entry.state as MarkStatus) : "idle";
  return {
    id: text(entry.id),
    name: text(entry.name),
    path: text(entry.path),
    state,
    windows: list(entry.windows).map((w) => ({ label: text(w.label), n: count(w.n) })),
    turns: count(entry.turns),
    renders: count(entry.renders),
    imports: count(entry.imports),
    needs: count(entry.needs),
    render: typeof entry.render === "number" ? entry.render : undefined,
    runs: list(entry.runs).map(readRun),
  };
}

// Summaries read once per list object, so re-renders keep the same rows.
const read = new WeakMap<readonly Json[], ProjectSummary[]>();
export function readSummaries(open: readonly Json[]): ProjectSummary[] {
  let summaries = read.get(open);
  if (!summaries) {
    summaries = open.map(readSummary).filter((s) => s.id !== "");
    read.set(open, summaries);
  }
  return summaries;
}

export function whereShown(
  summary: ProjectSummary,
  here = projectId(),
  label = windowLabel(),
): { here: boolean; other?: ProjectWindow } {
  if (summary.id === here) return { here: true };
  return { here: false, other: summary.windows.find((w) => w.label !== label) };
}


export function projectSideText(summary: ProjectSummary, shown = whereShown(summary)): string {
  if (shown.here) return translate("this window");
  if (shown.other) return translate("window {n}", { n: shown.other.n });
  if (summary.state === "rendering") return translate("Rendering {pct}", { pct: `${Math.round((summary.render ?? 0) * 100)}%` });
  return statusWord(summary.state);
}

// The conversation the chat shows, and the chat panel asked for.
export function showThread(thread: string): void {
  setThread(thread);
  window.dispatchEvent(new Event("tulvo-show-chat"));
}

// Switches this window; false when that failed (the toast told why).
async function switchHere(id: string): Promise<boolean> {
  try {
    switchProject(id);
    await loadApp();
    return true;
  } catch (error) {
    notifyFailure(error, translate("That project could not be opened"));
    return false;
  }
}

export async function goToProject(summary: ProjectSummary, options: { newWindow?: boolean; thread?: string } = {}): Promise<void> {
  const { here, other } = whereShown(summary);
  if (here) {
    if (options.thread) showThread(options.thread);
    return;
  }
  if (inShell() && other && (await focusWindow(other.label))) return;
  if (options.newWindow) {
    openWindow(summary.id, pageAddress(summary.id));
    return;
  }
  if ((await switchHere(summary.id)) && options.thread) showThread(options.thread);
}

export async function openRecentProject(recent: RecentProject, options: { newWindow?: boolean } = {}): Promise<void> {
  try {
    if (options.newWindow) {
      // The backend opens it first, so the new window finds it open.
      const id = await openProjectId(recent.path);
      openWindow(id, pageAddress(id));
    } else {
      await openProjectHere(recent.path);
    }
  } catch (error) {
    notifyFailure(error, translate("That project could not be opened"));
  }
}

// The open project that many places after `current`, going round; from a
// window that shows none of them, forward starts at the first, back at the last.
export function steppedProject(ids: readonly string[], current: string | undefined, step: number): string | undefined {
  if (ids.length === 0) return undefined;
  const at = current === undefined ? -1 : ids.indexOf(current);
  const next = at < 0 ? (step > 0 ? 0 : ids.length - 1) : (((at + step) % ids.length) + ids.length) % ids.length;
  return ids[next] === current ? undefined : ids[next];
}

export function stepProject(step: number): void {
  const id = steppedProject(readSummaries(readNow().open).map((s) => s.id), projectId(), step);
  if (id !== undefined) void switchHere(id);
}

interface RowsProps {
  open: readonly ProjectSummary[];
  active?: string;
  lite?: boolean;
  onPick: (pick: RowPick, newWindow: boolean) => void;
  big?: boolean;
  // By path: the folder that tells a project from others of its name.
  folders?: ReadonlyMap<string, string>;
}

const wantsWindow = (e: MouseEvent) => e.ctrlKey || e.metaKey;

function RunRow({ project, run, active, lite, onPick }: { project: ProjectSummary; run: ProjectRun } & Omit<RowsProps, "open" | "big" | "folders">): ReactElement {
  return (
    <li>
      <button
        type="button"
        data-row={run.id}
        className={classList(css.row, css.run, active === run.id && css.active)}
        onClick={(e) => onPick({ kind: "run", project, run }, wantsWindow(e))}
      >
        <StatusMark status={run.waiting ? "needs" : "working"} />
        <span className={css.name}>
          {run.title || translate("A conversation")}
          {!lite && run.timeline_name && <span className={css.dim}>{" · " + run.timeline_name}</span>}
        </span>
        {run.waiting && <span className={css.side}>{translate("Needs you")}</span>}
      </button>
    </li>
  );
}

export function ProjectRows({ open, active, lite, onPick, big, folders }: RowsProps): ReactElement {
  return (
    <ul className={classList(css.rows, big && css.big)}>
      {open.map((project) => {
        const shown = whereShown(project);
        const folder = folders?.get(project.path);
        return (
          <li key={project.id}>
            <button
              type="button"
              data-row={project.id}
              title={project.path}
              className={classList(css.row, active === project.id && css.active, shown.here && css.here)}
              onClick={(e) => onPick({ kind: "open", project }, wantsWindow(e))}
            >
              <StatusMark status={project.state} progress={project.render} />
              <span className={css.name}>{project.name}</span>
              {folder && <span className={css.folder}>{leftToRight(folder)}</span>}
              <span className={css.side}>{projectSideText(project, shown)}</span>
            </button>
            {project.runs.length > 0 && (
              <ul className={css.runs}>
                {project.runs.map((run) => (
                  <RunRow key={run.id} project={project} run={run} active={active} lite={lite} onPick={onPick} />
                ))}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}

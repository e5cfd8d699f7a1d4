// Loading the app, and reading it again after the event stream had a break.
import { translate } from "../i18n/language";
import { errorSentence, stoppedAnswering } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import { serviceRestart } from "../lib/shell";
import { newTimeline, readJobs } from "./actions";
import { isHome, projectId } from "../state/address";
import { dispatch, openStream, problemsSeen, reloadWith } from "./events";
import { switchProject } from "./project";
import { coalescing, get, leftProject, post } from "../state/requests";
import { readRunsShown } from "./runs";
import { merge, readNow, resetSet, type Json } from "../state/store";
import { pickTimeline, sourcesById, takeEarlyApp, takeEarlyProject, type ProjectAnswer } from "./early-reads";
import { openTimeline } from "./timelines";
import { heldRead } from "./held-reads";

function warnNewProblems(problems: string[] | undefined): void {
  for (const problem of problems ?? []) {
    if (problemsSeen.has(problem)) continue;
    problemsSeen.add(problem);
    dispatch({ type: "warning", error: problem });
  }
}

export const reloadProject = coalescing(async () => {
  const answer = await get<ProjectAnswer>("project");
  merge({ project: answer.project, sources: sourcesById(answer), timelines: answer.timelines ?? [] });
  warnNewProblems(answer.problems);
});

function setRuntime(answer: { components?: Json[] }): void {
  merge({ runtime: (answer.components ?? []).filter((c) => c.kind !== "agent") });
}

export async function readRuntime(): Promise<void> {
  merge({ runtimeFault: undefined });
  try {
    setRuntime(await get<{ components?: Json[] }>("runtime"));
  } catch (error) {
    merge({ runtimeFault: errorSentence(error, translate("The editor couldn’t say what to download.")) });
  }
}

export async function fetchRuntime(names?: string[]): Promise<void> {
  setRuntime(await post<{ components?: Json[] }>("runtime/get", { names }));
}

export async function removeRuntime(name: string): Promise<void> {
  setRuntime(await post<{ components?: Json[] }>("runtime/remove", { name }));
}

async function readImports(): Promise<void> {
  const answer = await get<Json[] | { imports?: Json[] }>("imports");
  merge({ imports: Array.isArray(answer) ? answer : answer?.imports ?? [] });
}

// The id of the project the answer names: an object with its id, or null.
export function namedProject(app: Json): string | undefined {
  const project = app.project as Json | null | undefined;
  const id = project && typeof project === "object" ? project.id : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

async function askApp(): Promise<Json> {
  let app = await (takeEarlyApp() ?? get<Json>("app"));
  const named = namedProject(app);
  if (projectId() === undefined && !isHome() && named !== undefined) {
    switchProject(named);
    app = await get<Json>("app");
  } else if (projectId() !== undefined && named === undefined) {
    switchProject(undefined);
  }
  if (projectId() === undefined) app = { ...app, project: undefined };
  return app;
}

export async function loadApp(): Promise<void> {
  let fallback = translate("Its project file couldn’t be read.");
  try {
    const app = await askApp();
    // Each read on the way to the first picture is asked for before the page
    // draws what the one before it brought.
    const project = projectId() !== undefined ? (takeEarlyProject() ?? get<ProjectAnswer>("project")) : undefined;
    // Awaited below; a failure before that await must not leave it unheard.
    project?.catch(() => undefined);
    merge({ app, open: (app.open as Json[] | undefined) ?? [], offline: false });
    openStream();
    void heldRead(readRuntime);
    if (!project) {
      merge(resetSet());
      return;
    }
    const answer = await project;
    const path = answer.path ?? "";
    const timelines = answer.timelines ?? [];
    const picked = pickTimeline(path, timelines);
    const opened = picked !== undefined ? openTimeline(picked) : undefined;
    opened?.catch(() => undefined);
    merge({ ...resetSet(), project: answer.project, path, sources: sourcesById(answer), timelines });
    warnNewProblems(answer.problems);
    fallback = translate("Its timeline couldn’t be read.");
    // Beside the timeline: a failed read of the runs or proposals is told, not fatal.
    void heldRead(readRunsShown);
    const [timeline, ...lists] = await Promise.allSettled([
      opened ?? newTimeline(translate("Timeline {n}", { n: 1 })),
      heldRead(readJobs),
      heldRead(readImports),
    ]);
    if (timeline.status === "rejected") throw timeline.reason;
    fallback = translate("Its renders and imports couldn’t be read.");
    const failed = lists.find((r): r is PromiseRejectedResult => r.status === "rejected");
    if (failed) throw failed.reason;
  } catch (error) {
    loadFailed(error, fallback);
  }
}

function loadFailed(error: unknown, fallback: string): void {
  // The load of a project the page has left: the new one loads on its own.
  if (leftProject(error)) return;
  const s = readNow();
  if (stoppedAnswering(error) || !s.app) merge({ offline: true });
  else if (projectId() !== undefined && !s.tl) merge({ unopened: errorSentence(error, fallback) });
  else notifyFailure(error, fallback);
}

export async function restartAndLoad(): Promise<void> {
  await serviceRestart();
  await loadApp();
}

// One toast for what a resync could not read again; a backend that stopped
// answering shows as offline instead.
function resyncFailed(error: unknown): void {
  if (!stoppedAnswering(error)) notifyFailure(error, translate("The editor couldn’t catch up with changes made meanwhile"));
}

export async function resync(): Promise<void> {
  if (projectId() === undefined || !readNow().project) return loadApp();
  try {
    const app = await get<Json>("app");
    if (namedProject(app) === undefined) return loadApp();
    merge({ app, open: (app.open as Json[] | undefined) ?? [] });
    const id = readNow().tl?.id;
    const reads = await Promise.allSettled([
      reloadProject(),
      id ? openTimeline(id) : Promise.resolve(),
      readJobs(),
      readRunsShown(),
      readImports(),
    ]);
    const failed = reads.find((r): r is PromiseRejectedResult => r.status === "rejected");
    if (failed) resyncFailed(failed.reason);
  } catch (error) {
    resyncFailed(error);
  }
}

reloadWith({ loadApp, resync, reloadProject });

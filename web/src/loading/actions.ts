// Store actions on app settings, timelines and jobs.
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { coalescing, get, getOffered, post, PlainError, request } from "../state/requests";
import { merge, readNow, type Json } from "../state/store";
import { openTimeline } from "./timelines";

const patch = <T = unknown>(path: string, value: unknown) => request<T>("PATCH", path, value);

async function rereadApp(): Promise<void> {
  merge({ app: await get<Json>("app") });
}

// The answer of a settings change is read again in full, since the backend
// may hold more than the fields sent.
export async function patchApp(changes: Json): Promise<void> {
  await patch("app", changes);
  await rereadApp();
}

// These show the change at once, before the backend answers.
function setAppField(field: string, value: unknown): void {
  const app = readNow().app;
  if (app) merge({ app: { ...app, [field]: value } });
}

export async function markHintSeen(name: string): Promise<void> {
  const seen = (readNow().app?.hints_seen as string[] | undefined) ?? [];
  if (!seen.includes(name)) setAppField("hints_seen", [...seen, name]);
  await patch("app", { hints_seen: [name] });
}

export async function setNotify(on: boolean): Promise<void> {
  setAppField("notify", on);
  await patch("app", { notify: on });
}

export async function setMode(mode: string): Promise<void> {
  setAppField("mode", mode);
  await patch("app", { mode });
}

// The answered project replaces the store's, keeping the sources the store
// already holds; a new name also changes the app's list of open projects.
export async function patchProject(fields: Json): Promise<void> {
  const answer = await patch<Json>("project", fields);
  const held = readNow().project?.sources;
  merge({ project: held === undefined ? answer : { ...answer, sources: held } });
  if ("name" in fields) await rereadApp();
}

export interface Styles {
  user: string;
  project: string;
}

export async function readStyle(): Promise<Styles> {
  const answer = await get<Json>("style");
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return { user: text(answer?.user), project: text(answer?.project) };
}

export async function saveStyle(styles: Styles): Promise<void> {
  await request("PUT", "style", styles);
}

export const reloadTimelines = coalescing(async () => {
  const answer = await get<Json[] | { timelines?: Json[] }>("timelines");
  merge({ timelines: Array.isArray(answer) ? answer : answer?.timelines ?? [] });
});

const timelinePath = (id: string) => `timelines/${encodeURIComponent(id)}`;

export async function newTimeline(name: string, from = "", more: Json = {}): Promise<Json> {
  const answer = await post<Json>("timelines", { name, from, ...more });
  await reloadTimelines();
  if (typeof answer?.id === "string") await openTimeline(answer.id);
  return answer;
}

export async function renameTimeline(id: string, name: string): Promise<void> {
  await patch(timelinePath(id), { name });
  await reloadTimelines();
  const tl = readNow().tl;
  if (tl?.id === id) merge({ tl: { ...tl, name } });
}

export async function deleteTimeline(id: string): Promise<void> {
  await request("DELETE", timelinePath(id));
  await reloadTimelines();
  const first = readNow().timelines[0];
  if (readNow().tl?.id === id && typeof first?.id === "string") await openTimeline(first.id);
}

export async function restoreTimeline(id: string): Promise<void> {
  await request("POST", `${timelinePath(id)}/restore`);
  await reloadTimelines();
  await openTimeline(id);
}

// Either list's failure reaches the caller, the other list taken still; a
// background list the backend does not offer is none.
export async function readJobs(): Promise<void> {
  const [jobs, background] = await Promise.allSettled([
    get<{ jobs?: Json[]; presets?: Json[]; folder?: string }>("jobs"),
    getOffered<Json[] | { background?: Json[] }>("background"),
  ]);
  if (jobs.status === "fulfilled") {
    const answer = jobs.value;
    merge({ jobs: answer?.jobs ?? [], presets: answer?.presets ?? [], renders: answer?.folder ?? "" });
  }
  if (background.status === "fulfilled") {
    const list = Array.isArray(background.value) ? background.value : background.value?.background ?? [];
    merge({ background: list.filter((b) => b.kind === "script") });
  }
  if (jobs.status === "rejected") throw jobs.reason;
  if (background.status === "rejected") throw background.reason;
}

export interface RenderOrder {
  preset: string;
  from?: number;
  to?: number;
  path?: string;
  deliver?: unknown;
  fileMode?: "number" | "replace";
}

export async function startRender(order: RenderOrder): Promise<Json> {
  const tl = readNow().tl;
  if (!tl?.id) throw new PlainError(translate("no timeline"));
  const mode = order.fileMode ?? "number";
  return post<Json>("jobs", {
    kind: "render",
    timeline: tl.id,
    preset: order.preset,
    from: order.from ?? 0,
    to: order.to ?? 0,
    path: order.path ?? "",
    overwrite: Boolean(order.path) && mode === "replace",
    free_name: Boolean(order.path) && mode === "number",
    deliver: order.deliver,
  });
}

export async function cancelJob(id: string): Promise<void> {
  await post(`jobs/${encodeURIComponent(id)}/cancel`, {});
}

// Shows the file in the system's file browser. Where nothing can show it
// (a browser on a machine without a desktop), a notice says where the file
// is, with its path to copy.
export async function reveal(path: string): Promise<void> {
  const answer = await post<{ path?: unknown; shown?: unknown }>("reveal", { path });
  if (answer?.shown !== false) return;
  const where = typeof answer.path === "string" && answer.path !== "" ? answer.path : path;
  notify(translate("There is no file browser here to show it in"), {
    line: where,
    action: { label: translate("Copy"), run: () => void copyPath(where) },
  });
}

async function copyPath(path: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(path);
    notify(translate("Copied"));
  } catch {
    notify(translate("Could not copy"), { bad: true });
  }
}

export async function openFile(path: string): Promise<void> {
  await post("open", { path });
}

export async function exportTimeline(kind: string, path = ""): Promise<string> {
  const tl = readNow().tl;
  if (!tl?.id) throw new PlainError(translate("No timeline open"));
  const answer = await post<{ path: string }>(`${timelinePath(tl.id)}/export`, { kind, path });
  return answer.path;
}

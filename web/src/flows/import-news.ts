// What the page tells of imports: the toast when they start, the one that
// says what came in, and the failures, batched so that files failing
// together for one reason make one toast.
import { listen } from "../loading/events";
import { onSwitch } from "../loading/project";
import { merge, readNow, subscribe, upsert, type Json } from "../state/store";
import { currentLocale, plural, translate } from "../i18n/language";
import { sentence } from "../kit/failure";
import { onMac } from "../kit/keys";
import { notify } from "../kit/notices";
import type { Source } from "../lib/records";
import { setView } from "../view/view";

export type SourceKind = "clip" | "picture" | "sound";
const kindOrder: readonly SourceKind[] = ["clip", "picture", "sound"];

export function sourceKind(source: Pick<Source, "poster" | "still">): SourceKind {
  if (!source.poster) return "sound";
  return source.still ? "picture" : "clip";
}

// The sentence shown for a failed import's reason word.
export function importFaultText(why: string): string | undefined {
  switch (why) {
    case "missing":
      return translate("Not there any more. Is its drive plugged in?");
    case "denied":
      return onMac()
        ? translate("The editor isn’t allowed to read there. Allow it in System Settings › Privacy & Security › Files and Folders.")
        : translate("The editor isn’t allowed to read there. Check the folder’s permissions.");
    case "drive":
      return translate("The drive didn’t answer. Check that it’s plugged in and awake, then import again.");
    case "raw":
      return translate("Camera RAW isn’t read yet. Bring in the camera’s ProRes, or a DPX or EXR sequence.");
    case "unreadable":
      return translate("Can’t be read as picture or sound.");
    case "full":
      return translate("The disk is full. Make room, then import again.");
  }
  return undefined;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export interface ImportedSummary {
  title: string;
  kinds: SourceKind[];
}

// "2 clips and 1 picture are in", and the kinds that came in, in order.
export function importedSummary(sources: ReadonlyArray<Pick<Source, "poster" | "still">>): ImportedSummary | undefined {
  if (sources.length === 0) return undefined;
  const counts = new Map<SourceKind, number>();
  for (const source of sources) counts.set(sourceKind(source), (counts.get(sourceKind(source)) ?? 0) + 1);
  const kinds = kindOrder.filter((k) => counts.has(k));
  const parts = kinds.map((kind) => {
    const n = counts.get(kind) ?? 0;
    if (kind === "clip") return plural(n, "{n} clip", "{n} clips", { n });
    if (kind === "picture") return plural(n, "{n} picture", "{n} pictures", { n });
    return plural(n, "{n} sound file", "{n} sound files", { n });
  });
  const what = new Intl.ListFormat(currentLocale(), { type: "conjunction" }).format(parts);
  const title = plural(sources.length, "{what} is in", "{what} are in", { what });
  return { title, kinds };
}

export function showImported(kinds: SourceKind[]): void {
  if (readNow().app?.mode === "lite") window.dispatchEvent(new CustomEvent("tulvo-show-imported", { detail: kinds }));
  else setView({ page: "media" });
}

const active = (record: Json) => record.status === "queued" || record.status === "working";

// Waits, without a time limit, until every import of the batch is final and
// the sources of the done ones are in the store; then says what came in.
// A switch to another project ends the wait: the batch's records and
// sources will never be in this store again.
export function waitForImports(ids: string[]): void {
  let finished = false;
  const stops: Array<() => void> = [];
  const finish = () => {
    finished = true;
    for (const stop of stops) stop();
  };
  const check = () => {
    if (finished) return;
    const s = readNow();
    const records = ids.map((id) => s.imports.find((i) => i.id === id));
    if (records.some((r) => !r || active(r))) return;
    const sources = records.filter((r) => r?.status === "done").map((r) => s.sources[text(r?.id)]);
    if (sources.some((x) => !x)) return;
    finish();
    const summary = importedSummary(sources as Source[]);
    if (summary) {
      notify(summary.title, { action: { label: translate("Show"), run: () => showImported(summary.kinds) }, later: translate("Later") });
    }
  };
  stops.push(subscribe(check), onSwitch(finish));
  check();
  if (finished) finish();
}

// The toasts for a batch of import records the backend just accepted.
export function announceImports(records: Json[]): void {
  const running = records.filter(active);
  if (running.length > 0) {
    const title =
      running.length === 1
        ? translate("Importing {name}", { name: text(running[0].name) })
        : translate("Importing {n} files", { n: running.length });
    notify(title);
    waitForImports(running.map((r) => text(r.id)));
  } else if (records.length > 0 && records.every((r) => r.status === "skipped")) {
    notify(translate("Those files are in the pool already"));
  }
}

// The import records the backend answered, kept in the store.
export function keepImports(records: unknown): Json[] {
  const list = Array.isArray(records) ? (records as Json[]) : [];
  let imports = readNow().imports;
  for (const record of list) imports = upsert(imports, record);
  merge({ imports });
  return list;
}

export const failedBatchDelay = 600;

// One toast per reason, in the order the reasons first appear.
export function reportFailures(records: Json[]): void {
  const groups = new Map<string, Json[]>();
  for (const record of records) {
    if (record.why === "stopped") continue;
    const message = importFaultText(text(record.why)) ?? sentence(text(record.error));
    groups.set(message, [...(groups.get(message) ?? []), record]);
  }
  for (const [message, group] of groups) {
    const title =
      group.length === 1
        ? translate("{name} could not be imported", { name: text(group[0].name) })
        : translate("{n} files could not be imported", { n: group.length });
    notify(title, { bad: true, line: message || undefined });
  }
}

// The page-wide batch of failures: each failed import is told once until it
// moves to another status, 600 ms after the last failure.
export function failureBatch(report: (records: Json[]) => void = reportFailures): (event: Json) => void {
  const reported = new Set<string>();
  let waiting: Json[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (event) => {
    const record = event.import as Json | undefined;
    if (event.type !== "import" || !record || typeof record !== "object") return;
    const id = text(record.id);
    if (record.status !== "failed") {
      reported.delete(id);
      return;
    }
    if (reported.has(id)) return;
    reported.add(id);
    waiting.push(record);
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      const list = waiting;
      waiting = [];
      report(list);
    }, failedBatchDelay);
  };
}

// The first three texts joined, with " …" when there are more.
export function firstNames(list: unknown): string | undefined {
  if (!Array.isArray(list) || list.length === 0) return undefined;
  const names = list.map(String);
  return names.slice(0, 3).join(", ") + (names.length > 3 ? " …" : "");
}

export const notFoundText = (n: number) => plural(n, "{n} clip not found", "{n} clips not found", { n });

// What an import left out of the file: the count of what it refused and
// dropped, for the title, and the first names it gave, for the line.
export function leftOut(answer: Json | undefined): { titlePart?: string; names?: string } {
  const named = Array.isArray(answer?.not_placed) ? answer.not_placed.filter((n) => typeof n === "string") : [];
  const count = (n: unknown) => (typeof n === "number" && n > 0 ? n : 0);
  // The names are said once each, so the counts are the whole of it.
  const n = count(answer?.refused) + count(answer?.dropped) || named.length;
  if (n === 0) return {};
  return { titlePart: plural(n, "{n} item left out", "{n} items left out", { n }), names: firstNames(named) };
}

// The parts of a notice's line that are there, one after another.
export const lineOf = (...parts: (string | undefined)[]) => parts.filter((p) => p).join(" · ") || undefined;

// A timeline whose media came in first, told when the backend has built it.
export function timelineImported(event: Json, open: (id: string) => void): void {
  const name = event.name === undefined || event.name === null ? "" : String(event.name);
  const error = text(event.error);
  if (error !== "") {
    notify(translate("That timeline could not be read"), { line: `${name}: ${error}` });
    return;
  }
  const missing = typeof event.missing === "number" ? event.missing : 0;
  const left = leftOut(event);
  let title = missing > 0 ? `${name} · ${notFoundText(missing)}` : name;
  if (left.titlePart) title += ` · ${left.titlePart}`;
  const line = lineOf(firstNames(Array.isArray(event.not_found) ? event.not_found.filter((n) => typeof n === "string") : []), left.names);
  const timeline = text(event.timeline);
  if (timeline !== "") {
    notify(title, { line, action: { label: translate("Open"), run: () => open(timeline) }, later: translate("Later") });
  } else {
    notify(title, { line });
  }
}

// The two listeners of the event stream, installed once for the page.
export function listenImportNews(open: (id: string) => void): () => void {
  const failed = failureBatch();
  return listen((event) => {
    if (event.type === "import") failed(event);
    else if (event.type === "timeline_import") timelineImported(event, open);
  });
}

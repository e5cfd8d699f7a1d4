// The page's one event stream: it keeps the store current with changes made
// elsewhere and tells a short break from a backend that stopped answering.
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { windowLabel } from "../lib/shell";
import { reloadTimelines } from "./actions";
import { coalescing } from "../state/requests";
import { mergeRunEvent, reloadProposals, reloadRuns } from "./runs";
import { merge, readNow, upsert, type Json } from "../state/store";
import { openTimeline } from "./timelines";

// Reading the app again is loading's, which opens this stream: it hands the
// stream its reads, so neither imports the other.
export interface Reloads {
  loadApp: () => Promise<void>;
  resync: () => Promise<void>;
  reloadProject: () => Promise<unknown>;
}

let reloads: Reloads | undefined;

export function reloadWith(next: Reloads): void {
  reloads = next;
}

export type ConnectionState = "connecting" | "live" | "broken" | "switching";
export type EventListener = (event: Json) => void;

export const offlineAfterMs = 4000;
// An EventSource closed by a non-200 answer never retries by itself; this is
// about the browser's own retry delay.
export const reopenAfterMs = 3000;

let source: EventSource | undefined;
let connection: ConnectionState = "connecting";
let offlineTimer: ReturnType<typeof setTimeout> | undefined;
let reopenTimer: ReturnType<typeof setTimeout> | undefined;
// Closed while the page is out of sight, to be reopened when it is back.
let parked = false;
const listeners: EventListener[] = [];

// Warning and problem texts this page has shown already.
export const problemsSeen = new Set<string>();

export function connectionState(): ConnectionState {
  return connection;
}

export function listen(listener: EventListener): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

export function dispatch(event: Json): void {
  for (const listener of [...listeners]) listener(event);
}

// Re-reads data the backend only reports on request, after a break or a
// change of set-up or runtime parts.
export const rerunsOn = (event: Json): boolean => event.type === "setup" || event.type === "runtime" || event.type === "back";

export function rerunOnReconnect(job: () => Promise<unknown>): () => void {
  const run = coalescing(job);
  return listen((event) => {
    if (rerunsOn(event)) run().catch(() => undefined);
  });
}

function streamAddress(): string {
  return `api/events?page=1&window=${encodeURIComponent(windowLabel())}`;
}

function cancelOfflineTimer(): void {
  if (offlineTimer !== undefined) clearTimeout(offlineTimer);
  offlineTimer = undefined;
}

function cancelReopen(): void {
  if (reopenTimer !== undefined) clearTimeout(reopenTimer);
  reopenTimer = undefined;
}

export function openStream(): void {
  if (source) return;
  const opened = new EventSource(streamAddress());
  source = opened;
  opened.onopen = () => onOpen();
  opened.onerror = () => onError(opened);
  opened.onmessage = (message: MessageEvent<string>) => onMessage(message.data);
}

export function closeStream(): void {
  parked = false;
  source?.close();
  source = undefined;
  connection = "connecting";
  cancelOfflineTimer();
  cancelReopen();
}

// A page kept in the browser's back/forward cache, or frozen, holds no
// stream: each one keeps one of the few connections the browser allows a host,
// and the next full load waits for them. Back on screen, the reopened stream
// resyncs as after a break, since events went by unseen.
function park(): void {
  if (!source) return;
  const was = connection;
  closeStream();
  connection = was === "live" ? "broken" : was;
  parked = true;
}

function unpark(): void {
  if (!parked) return;
  parked = false;
  openStream();
}

export function followPageLife(): () => void {
  window.addEventListener("pagehide", park);
  window.addEventListener("pageshow", unpark);
  document.addEventListener("freeze", park);
  document.addEventListener("resume", unpark);
  return () => {
    window.removeEventListener("pagehide", park);
    window.removeEventListener("pageshow", unpark);
    document.removeEventListener("freeze", park);
    document.removeEventListener("resume", unpark);
  };
}

function onOpen(): void {
  const previous = connection;
  connection = "live";
  cancelOfflineTimer();
  if (readNow().offline) merge({ offline: false });
  if (previous === "switching") void reloads?.loadApp();
  else if (previous === "broken") void reloads?.resync();
  if (previous !== "connecting") dispatch({ type: "back" });
}

function onError(failed: EventSource): void {
  if (connection !== "switching") {
    connection = "broken";
    if (offlineTimer === undefined) {
      offlineTimer = setTimeout(() => {
        offlineTimer = undefined;
        if (connection === "broken") merge({ offline: true });
      }, offlineAfterMs);
    }
  }
  if (failed.readyState === EventSource.CLOSED && source === failed && reopenTimer === undefined) {
    reopenTimer = setTimeout(() => {
      reopenTimer = undefined;
      if (source !== failed) return;
      source = undefined;
      openStream();
    }, reopenAfterMs);
  }
}

function onMessage(data: string): void {
  let event: Json;
  try {
    event = JSON.parse(data);
  } catch {
    return;
  }
  if (!event || typeof event !== "object") return;
  if (event.type === "warning" && typeof event.error === "string") problemsSeen.add(event.error);
  dispatch(event);
  applyToStore(event);
}

const ignore = () => undefined;

function applyToStore(event: Json): void {
  const type = event.type;
  if (type === "projects" || type === "activity") {
    const open = event.open as Json[] | undefined;
    if (open) {
      const app = readNow().app;
      merge(app ? { open, app: { ...app, open } } : { open });
    }
    return;
  }
  const app = readNow().app;
  if (type === "runtime") {
    const component = event.component as Json | undefined;
    // Agent parts are not listed with the runtime parts.
    if (component && component.kind !== "agent") merge({ runtime: upsert(readNow().runtime, component, "name") });
  }
  if (type === "mode" && app) merge({ app: { ...app, mode: event.mode } });
  if (type === "app_settings" && app) {
    merge({ app: { ...app, notify: event.notify !== false, hints_seen: event.hints_seen ?? [] } });
  }
  if (type === "app") {
    connection = "switching";
    return;
  }
  if (type === "resync") {
    void reloads?.resync();
    return;
  }
  applyProjectEvent(event);
}

function applyProjectEvent(event: Json): void {
  const s = readNow();
  switch (event.type) {
    case "timeline": {
      const rev = typeof event.rev === "number" ? event.rev : 0;
      if (typeof event.timeline === "string" && event.timeline === s.tl?.id && rev > s.rev) {
        openTimeline(event.timeline).catch(ignore);
      }
      reloadTimelines().catch(ignore);
      break;
    }
    case "timelines":
      reloadTimelines().catch(ignore);
      break;
    case "run":
      applyRun(event);
      break;
    case "proposal":
      void applyProposal(event);
      break;
    case "import":
      // Failures are told by the file flows' batch.
      if (event.import) merge({ imports: upsert(s.imports, event.import as Json) });
      break;
    case "background":
      if (event.background) merge({ background: upsert(s.background, event.background as Json, "id", true) });
      break;
    case "job":
      if (event.job) merge({ jobs: upsert(s.jobs, event.job as Json, "id", true) });
      break;
    case "project":
      reloads?.reloadProject().catch(ignore);
      break;
  }
}

function applyRun(event: Json): void {
  const incoming = event.run as Json | undefined;
  if (!incoming || typeof incoming !== "object") return;
  const runs = readNow().runs;
  const stored = runs.find((r) => r.id === incoming.id);
  const from = typeof event.from === "number" ? event.from : 0;
  const merged = mergeRunEvent(stored, incoming, from);
  if (merged) merge({ runs: upsert(runs, merged) });
  else reloadRuns().catch((error) => notifyFailure(error, translate("The agent’s conversations couldn’t be read")));
}

// New work of an agent shows at once, even while the artist looks at the
// timeline without its proposal.
async function applyProposal(event: Json): Promise<void> {
  try {
    await reloadProposals();
  } catch (error) {
    notifyFailure(error, translate("The proposals could not be read"));
    return;
  }
  const s = readNow();
  const label = event.label;
  if (!label || !s.original || !s.proposal || event.timeline !== s.tl?.id) return;
  const named = event.proposal;
  if (s.proposals.some((p) => p.id === named)) merge({ original: false });
}

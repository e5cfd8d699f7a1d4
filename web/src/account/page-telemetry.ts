// The page's own usage events and error reports, sent only as the privacy
// choices allow; sending never troubles the artist.
import { windowLabel } from "../lib/shell";
import { post } from "../state/requests";
import type { Json } from "../state/store";
import { accountNow, onAccountChange } from "./account-store";
import { analyticsSetting, pageAnalytics } from "./analytics";

export const queuedAtMost = 20;
export const reportsAtMost = 20;

let queue: Array<{ name: string; props: Json }> = [];
let reportsSent = 0;

function send(events: Array<{ name: string; props: Json }>): void {
  post("telemetry/events", { events }).catch(() => undefined);
}

export function recordUsage(name: string, props: Json = {}): void {
  const privacy = accountNow().privacy;
  if (!privacy) {
    if (queue.length < queuedAtMost) queue.push({ name, props });
    return;
  }
  if (privacy.usage === true) send([{ name, props }]);
}

// Events recorded before the privacy view arrived go out in order once it
// says usage statistics are on; otherwise they are dropped.
function flushQueue(): void {
  const privacy = accountNow().privacy;
  if (!privacy || queue.length === 0) return;
  const waiting = queue;
  queue = [];
  if (privacy.usage === true) for (const event of waiting) send([event]);
}

export function reportError(kind: string, type: string, message: string, stack: string): void {
  if (accountNow().privacy?.crash !== true || reportsSent >= reportsAtMost) return;
  reportsSent++;
  post("telemetry/errors", { reports: [{ kind, type, message, stack }] }).catch(() => undefined);
}

function onPageError(e: ErrorEvent): void {
  const error = e.error instanceof Error ? e.error : undefined;
  reportError("page", error?.name || "Error", error?.message || e.message, error?.stack || `${e.filename}:${e.lineno}`);
}

function onRejection(e: PromiseRejectionEvent): void {
  if (e.reason instanceof Error) reportError("page", "unhandled", e.reason.message, e.reason.stack ?? "");
}

export function windowCount(label: string = windowLabel()): number {
  const found = /^w-(\d+)$/.exec(label);
  return found ? Number(found[1]) : 1;
}

// Once per page, from the account's start; the returned function undoes it.
export function startPageTelemetry(): () => void {
  const stopFlush = onAccountChange(flushQueue);
  const followAnalytics = () => pageAnalytics.apply(analyticsSetting(accountNow().privacy));
  const stopAnalytics = onAccountChange(followAnalytics);
  followAnalytics();
  window.addEventListener("error", onPageError);
  window.addEventListener("unhandledrejection", onRejection);
  recordUsage("window_opened", { windows: windowCount(), theme: document.documentElement.dataset.theme || "dark" });
  return () => {
    stopFlush();
    stopAnalytics();
    window.removeEventListener("error", onPageError);
    window.removeEventListener("unhandledrejection", onRejection);
    queue = [];
    reportsSent = 0;
  };
}

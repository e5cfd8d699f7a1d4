// The telemetry choice as the backend keeps it: read once, replaced by every
// answer and every "telemetry" event.
import { useEffect, useSyncExternalStore } from "react";
import { listen } from "../loading/events";
import { get, request } from "../state/requests";
import type { Json } from "../state/store";

export interface Privacy extends Json {
  crash?: boolean;
  usage?: boolean;
  milestones?: boolean;
  milestones_asked?: boolean;
  forced?: boolean;
}

export type PrivacyChange = Partial<Pick<Privacy, "crash" | "usage" | "milestones">>;

let privacy: Privacy | undefined;
let reading: Promise<void> | undefined;
const watchers = new Set<() => void>();

function keep(next: Privacy | undefined): void {
  if (!next || typeof next !== "object") return;
  privacy = next;
  for (const watcher of watchers) watcher();
}

// A failed read stays unknown and is tried again by the next one who asks.
function readPrivacy(): Promise<void> {
  reading ??= get<Privacy>("telemetry")
    .then(keep)
    .catch(() => undefined)
    .finally(() => (reading = undefined));
  return reading;
}

let listening = false;
function follow(): void {
  if (listening) return;
  listening = true;
  listen((event) => {
    if (event.type === "telemetry") keep(event.telemetry as Privacy | undefined);
    else if (event.type === "back") void readPrivacy();
  });
}

export function privacyNow(): Privacy | undefined {
  return privacy;
}

// The choice, undefined until the backend answered.
export function usePrivacy(): Privacy | undefined {
  useEffect(() => {
    follow();
    if (!privacy) void readPrivacy();
  }, []);
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => privacy,
  );
}

// Sends one field; the answer replaces the whole choice.
export async function setPrivacy(change: PrivacyChange): Promise<void> {
  keep(await request<Privacy>("PATCH", "telemetry", change));
}

// Event names to the keys each may carry, without the schema's own "_".
export async function readTelemetryEvents(): Promise<Array<{ name: string; keys: string[] }>> {
  const answer = await get<Record<string, Record<string, unknown>>>("telemetry/events");
  return Object.entries(answer ?? {})
    .filter(([name]) => name !== "_")
    .map(([name, keys]) => ({ name, keys: keys && typeof keys === "object" ? Object.keys(keys) : [] }));
}

export function forgetPrivacy(): void {
  privacy = undefined;
}

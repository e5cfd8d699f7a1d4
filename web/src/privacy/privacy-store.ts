// The telemetry choice lives in the account store, which reads it at start
// and follows its "telemetry" events; a change here replaces it with the
// backend's answer.
import { accountNow, setAccountState, useAccountStore } from "../account/account-store";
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

export const privacyNow = (): Privacy | undefined => accountNow().privacy as Privacy | undefined;

// The choice, undefined until the backend answered.
export const usePrivacy = (): Privacy | undefined => useAccountStore((s) => s.privacy as Privacy | undefined);

// Sends one field; the answer replaces the whole choice.
export async function setPrivacy(change: PrivacyChange): Promise<void> {
  setAccountState({ privacy: await request<Privacy>("PATCH", "telemetry", change) });
}

// Event names to the keys each may carry, without the schema's own "_".
export async function readTelemetryEvents(): Promise<Array<{ name: string; keys: string[] }>> {
  const answer = await get<Record<string, Record<string, unknown>>>("telemetry/events");
  return Object.entries(answer ?? {})
    .filter(([name]) => name !== "_")
    .map(([name, keys]) => ({ name, keys: keys && typeof keys === "object" ? Object.keys(keys) : [] }));
}

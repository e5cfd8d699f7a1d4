// The person behind the page: the account the backend reports, the privacy
// choices, and the two flags that raise the sign-in screen and the sign-out
// question. The backend owns the account; every answer replaces it whole.
import { useSyncExternalStore } from "react";
import { listen } from "../loading/events";
import { readAgents } from "../loading/runs";
import { inShell } from "../lib/shell";
import { get, post, request } from "../state/requests";
import type { Json } from "../state/store";
import { normalUsage, type Usage } from "./credits";

export interface User {
  id?: string;
  email?: string;
  name?: string;
  picture?: string;
}

export interface Pending {
  method: "browser" | "code";
  url?: string;
  user_code?: string;
  page?: string;
  expires?: string;
  error?: string;
  expired?: boolean;
}

export type AccountWord = "off" | "signed_out" | "waiting" | "failed" | "signed_in";

export interface AccountStatus {
  state: AccountWord;
  configured: boolean;
  signed_in: boolean;
  user?: User;
  device?: string;
  method?: string;
  pending?: Pending;
  this_run_only?: boolean;
}

export interface Device {
  id: string;
  name?: string;
  os?: string;
  arch?: string;
  app_version?: string;
  first_seen_at?: string;
  last_seen_at?: string;
  this?: boolean;
}

export interface AccountState {
  account?: AccountStatus;
  privacy?: Json;
  asking: boolean;
  leaving: boolean;
}

const empty = (): AccountState => ({ asking: false, leaving: false });

let state: AccountState = empty();
const listeners = new Set<() => void>();

export function accountNow(): AccountState {
  return state;
}

export function setAccountState(partial: Partial<AccountState>): void {
  state = { ...state, ...partial };
  for (const listener of [...listeners]) listener();
}

export function onAccountChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAccountStore<T>(selector: (s: AccountState) => T): T {
  return useSyncExternalStore(onAccountChange, () => selector(state));
}

export const useAccount = () => useAccountStore((s) => s.account);
export const useSignedIn = () => useAccountStore((s) => s.account?.signed_in === true);

export function needsSignIn(account: AccountStatus | undefined): boolean {
  return account !== undefined && account.configured && !account.signed_in;
}

export const askSignIn = () => setAccountState({ asking: true });
export const endSignInAsk = () => setAccountState({ asking: false });
export const askSignOut = () => setAccountState({ leaving: true });
export const endSignOutAsk = () => setAccountState({ leaving: false });

function keep(account: AccountStatus): AccountStatus {
  setAccountState({ account });
  return account;
}

export async function signIn(method: "browser" | "code" = "browser"): Promise<AccountStatus> {
  await post("account/login", { method });
  return keep(await get<AccountStatus>("account"));
}

export async function cancelSignIn(): Promise<AccountStatus> {
  return keep(await post<AccountStatus>("account/cancel", {}));
}

export async function signOut(): Promise<AccountStatus> {
  return keep(await post<AccountStatus>("account/logout", {}));
}

export async function listDevices(): Promise<Device[]> {
  const answer = await get<{ devices?: Device[] | null }>("account/devices");
  return Array.isArray(answer.devices) ? answer.devices : [];
}

export async function removeDevice(id: string): Promise<AccountStatus> {
  return keep(await request<AccountStatus>("DELETE", `account/devices/${encodeURIComponent(id)}`));
}

export async function readUsage(): Promise<Usage> {
  return normalUsage(await get<Json>("model/usage"));
}

export type AccountPage = "pricing" | "billing" | "credits";

// The maker's site outside the shell is a setting, empty unless set; without
// it the backend opens the page in this computer's browser instead.
export const siteKey = "tulvo-editor:site";
export const sitePaths: Record<AccountPage, string> = {
  pricing: "/pricing",
  billing: "/api/account/billing",
  credits: "/api/account/checkout?plan=pack",
};

export function siteAddress(): string {
  try {
    return (localStorage.getItem(siteKey) ?? "").replace(/\/+$/, "");
  } catch {
    return "";
  }
}

export async function openAccountPage(page: AccountPage): Promise<void> {
  const site = siteAddress();
  if (!inShell() && site) {
    window.open(site + sitePaths[page], "_blank", "noopener");
    return;
  }
  await post("account/open", { page });
}

export async function openSignInPage(address: string): Promise<void> {
  if (inShell()) {
    await post("account/open", { page: "signin" });
    return;
  }
  window.open(address, "_blank", "noopener");
}

let stopListening: (() => void) | undefined;

// Once per page: follow the event stream, read the account and the privacy
// view, and read the agent list again when the sign-in flips, since the
// house agent's status rests on it.
export function startAccount(): void {
  if (stopListening) return;
  stopListening = listen((event) => {
    if (event.type === "account" && event.account && typeof event.account === "object") {
      setAccountState({ account: event.account as AccountStatus });
    }
    if (event.type === "telemetry" && event.telemetry && typeof event.telemetry === "object") {
      setAccountState({ privacy: event.telemetry as Json });
    }
  });
  let signedIn = state.account?.signed_in;
  onAccountChange(() => {
    const now = state.account?.signed_in;
    if (now === signedIn) return;
    const before = signedIn;
    signedIn = now;
    if (before !== undefined) readAgents().catch(() => undefined);
  });
  get<AccountStatus>("account").then(keep, () => undefined);
  get<Json>("telemetry").then((privacy) => setAccountState({ privacy }), () => undefined);
}

// For tests: a page that has not started.
export function resetAccount(): void {
  stopListening?.();
  stopListening = undefined;
  state = empty();
  listeners.clear();
}

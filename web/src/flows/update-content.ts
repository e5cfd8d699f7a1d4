// What the updates pop-up says for an update state, a check asked for and a
// restart under way: the first row of the table that matches.
import { translate } from "../i18n/language";
import type { MarkStatus } from "../kit/controls";

export type UpdateStateName = "off" | "idle" | "checking" | "downloading" | "ready" | "failed";

export interface UpdateState {
  state: UpdateStateName;
  current?: string;
  version?: string;
  notes?: string;
  progress?: number;
  error?: string;
  stage?: string;
  checked?: string;
}

// What the last check request found.
export type Asked =
  | { kind: "looking" }
  | { kind: "since"; since?: string }
  | { kind: "off" }
  | { kind: "unread" };

export type Restart = "none" | "now" | "when_idle" | "stuck" | "asking";

export interface UpdateContent {
  mark: MarkStatus | "none" | "check";
  title: string;
  line?: string;
  below?: "cancel" | "restart" | "progress" | "check-again" | "try-again";
  // The download's progress in whole percent, for the bar.
  percent?: number;
}

const names = new Set<string>(["off", "idle", "checking", "downloading", "ready", "failed"]);

// An answer or event that is an update state, with the fields of the wrong type dropped.
export function asUpdateState(value: unknown): UpdateState | undefined {
  if (!value || typeof value !== "object") return undefined;
  const v = value as Record<string, unknown>;
  if (typeof v.state !== "string" || !names.has(v.state)) return undefined;
  const out: UpdateState = { state: v.state as UpdateStateName };
  for (const key of ["current", "version", "notes", "error", "stage", "checked"] as const) {
    if (typeof v[key] === "string") out[key] = v[key];
  }
  if (typeof v.progress === "number" && Number.isFinite(v.progress)) out.progress = v.progress;
  return out;
}

// A check newer than the one asked for has finished, and nothing newer is out.
export function upToDate(update: UpdateState | undefined, asked: Asked | undefined): boolean {
  if (update?.state !== "idle") return false;
  if (asked === undefined) return true;
  return asked.kind === "since" && update.checked !== asked.since;
}

export function noteLines(notes: string | undefined): string[] {
  return (notes ?? "")
    .split(/\r?\n/)
    .map((line) => line.replace(/^\s*[-*]\s*/, "").trim())
    .filter((line) => line !== "");
}

export function downloadPercent(update: UpdateState): number {
  return Math.round(Math.min(1, Math.max(0, update.progress ?? 0)) * 100);
}

function versionLine(update: UpdateState | undefined): string | undefined {
  return update?.current ? translate("This is tulvolabs {v}.", { v: update.current }) : undefined;
}

// The address a failed install sends the artist to, when the build sets no
// other for the maker's site.
export const makerSite = "https://tulvolabs.io";

// The way back after a failed install: the running version stays, the new
// one comes from the maker's site.
function byHandLine(update: UpdateState, site: string): string {
  return translate("tulvolabs {current} is still here. Download {v} from {site} and install it by hand.", {
    current: update.current ?? "",
    v: update.version ?? "",
    site: site || makerSite,
  });
}

// A package whose signature does not check out: the shell refused it, and
// no connection would have made it install.
export function refusedPackage(update: UpdateState): boolean {
  return update.state === "failed" && update.stage === "download" && /signature/i.test(update.error ?? "");
}

export function downloadFailed(update: UpdateState): UpdateContent {
  const v = update.version ?? "";
  if (refusedPackage(update)) {
    return {
      mark: "failed",
      title: translate("tulvolabs {v} was refused", { v }),
      line: translate("Its package isn’t signed with the tulvolabs key, so nothing was installed."),
      below: "check-again",
    };
  }
  return { mark: "failed", title: translate("Couldn’t download tulvolabs {v}", { v }), line: translate("Check your internet connection."), below: "try-again" };
}

export function updateContent(update: UpdateState | undefined, asked: Asked | undefined, restart: Restart, site = ""): UpdateContent {
  const state = update?.state;
  const v = update?.version ?? "";
  if (restart === "now") return { mark: "working", title: translate("Restarting…") };
  if (restart === "stuck") {
    return { mark: "failed", title: translate("tulvolabs didn’t restart"), line: translate("Quit tulvolabs and open it again to finish the update.") };
  }
  if (restart === "when_idle" && state === "ready") {
    return { mark: "working", title: translate("Restarts when the work finishes"), line: translate("Then it updates to {v}.", { v }), below: "cancel" };
  }
  if (asked?.kind === "off" || state === "off") {
    return { mark: "none", title: translate("This build doesn’t update itself"), line: versionLine(update) };
  }
  if (update && state === "ready") {
    return { mark: "done", title: translate("tulvolabs {v} is ready", { v }), line: translate("It installs when you quit, or now."), below: "restart" };
  }
  if (update && state === "downloading") {
    const percent = downloadPercent(update);
    return { mark: "working", title: translate("Downloading tulvolabs {v}", { v }), line: `${percent}%`, below: "progress", percent };
  }
  if (update && state === "failed" && update.stage === "install") {
    return { mark: "failed", title: translate("Couldn’t install tulvolabs {v}", { v }), line: byHandLine(update, site), below: "check-again" };
  }
  if (update && state === "failed" && update.stage === "download") return downloadFailed(update);
  if (state === "failed" || asked?.kind === "unread") {
    return { mark: "failed", title: translate("Couldn’t check for updates"), line: translate("Check your internet connection."), below: "try-again" };
  }
  if (!upToDate(update, asked)) return { mark: "working", title: translate("Checking for updates…"), line: versionLine(update) };
  return { mark: "check", title: translate("You’re up to date"), line: versionLine(update), below: "check-again" };
}

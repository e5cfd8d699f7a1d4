// The updates panel's state: the update the shell reported through the
// backend, what the last check found, and the restart into a download.
import { translate } from "../i18n/language";
import { createStore } from "../kit/page-store";
import { notify } from "../kit/notices";
import { listen } from "../loading/events";
import { readSummaries } from "../app/project-rows";
import { ApiError, get, post } from "../state/requests";
import { readNow } from "../state/store";
import { asUpdateState, downloadFailed, refusedPackage, type Asked, type Restart, type UpdateState } from "./update-content";
import { workCount } from "./work-list";

export const restartStuckAfter = 90_000;
export const checkUpdateEvent = "tulvo-check-update";

export interface UpdatePanel {
  update?: UpdateState;
  open: boolean;
  asked?: Asked;
  restart: Restart;
}

export const updatePanel = createStore<UpdatePanel>({ open: false, restart: "none" });

let stuckTimer: ReturnType<typeof setTimeout> | undefined;

// Every change goes through here, so the watches hold whatever caused it.
function change(patch: Partial<UpdatePanel>): void {
  const before = updatePanel.get();
  const next = { ...before, ...patch };
  const failedNow = next.update?.state === "failed" && before.update?.state !== "failed";
  if (failedNow && (next.restart === "now" || next.restart === "stuck")) next.restart = "none";
  if (next.restart !== "now" && stuckTimer !== undefined) {
    clearTimeout(stuckTimer);
    stuckTimer = undefined;
  }
  if (next.restart === "now" && before.restart !== "now") {
    stuckTimer = setTimeout(() => {
      stuckTimer = undefined;
      change({ restart: "stuck" });
    }, restartStuckAfter);
  }
  updatePanel.set(next);
  // A refused package is told as it happens, not only in an opened pop-up.
  if (failedNow && next.update && refusedPackage(next.update) && !next.open) {
    const told = downloadFailed(next.update);
    notify(told.title, { bad: true, line: told.line });
  }
}

export async function readUpdate(): Promise<UpdateState> {
  const update = asUpdateState(await get("update"));
  if (!update) throw new Error("not an update state");
  change({ update });
  return update;
}

// A late answer never brings back what closing the pop-up cleared.
function found(asked: Asked): void {
  if (updatePanel.get().open) change({ asked });
}

export async function checkUpdate(): Promise<void> {
  if (updatePanel.get().asked?.kind === "unread") change({ asked: { kind: "looking" } });
  try {
    const update = await readUpdate();
    if (update.state === "off") return found({ kind: "off" });
    if (update.state === "downloading" || update.state === "ready") return;
    found({ kind: "since", since: update.checked });
    await post("update/check", undefined);
  } catch (error) {
    found(error instanceof ApiError && error.status === 409 ? { kind: "off" } : { kind: "unread" });
  }
}

export async function installUpdate(when: "now" | "idle"): Promise<void> {
  change({ restart: when === "now" ? "now" : "when_idle" });
  try {
    await post("update/install", { when });
  } catch {
    change({ restart: "none" });
    notify(translate("The update could not start"), { bad: true, action: { label: translate("Try again"), run: () => void installUpdate(when) } });
  }
}

export function openUpdates(): void {
  change({ open: true });
  void checkUpdate();
}

export function closeUpdates(): void {
  const { restart } = updatePanel.get();
  change({ open: false, asked: undefined, restart: restart === "stuck" ? "none" : restart });
}

// Running work is paused by a restart, so the artist is asked first.
export function restartNow(): void {
  if (workCount(readSummaries(readNow().open)) > 0) {
    closeUpdates();
    change({ restart: "asking" });
  } else {
    void installUpdate("now");
  }
}

export function cancelRestart(): void {
  change({ restart: "none" });
  post("host/cancel", undefined).catch(() => undefined);
}

export function answerRestart(answer: "now" | "idle" | undefined): void {
  change({ restart: "none" });
  if (answer) void installUpdate(answer);
}

export function askUpdateCheck(): void {
  window.dispatchEvent(new Event(checkUpdateEvent));
}

// From the window's start, so a check asked for from the shell's menu or
// elsewhere opens the pop-up even before the button's code has loaded.
export function listenUpdateChecks(): () => void {
  window.addEventListener(checkUpdateEvent, openUpdates);
  return () => window.removeEventListener(checkUpdateEvent, openUpdates);
}

// From the button's mount: the state now, the stream's changes and a read
// again after a break.
export function watchUpdates(): () => void {
  readUpdate().catch(() => undefined);
  const unlisten = listen((event) => {
    if (event.type === "update") {
      const update = asUpdateState(event.update);
      if (update) change({ update });
    } else if (event.type === "back") {
      readUpdate().catch(() => undefined);
    }
  });
  return unlisten;
}

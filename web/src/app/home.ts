// Going between the projects home and a project in this window.
import { currentLocale, translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { projectId } from "./address";
import { loadApp } from "./load";
import { switchProject } from "./project";
import { post } from "./requests";
import { type Json } from "./store";

export function showAllProjects(): void {
  if (projectId() === undefined) return;
  switchProject(undefined);
  void loadApp();
}

export async function openProjectHere(path: string, force = false): Promise<void> {
  const answer = await post<Json>("projects/open", { path, force });
  if (typeof answer?.id !== "string") throw new Error("no project id");
  switchProject(answer.id);
  await loadApp();
}

// Opening from a list or menu: a failure is told in a toast.
export async function openListedProject(path: string): Promise<void> {
  try {
    await openProjectHere(path);
  } catch {
    notify(translate("That project could not be opened"), { bad: true });
  }
}

export async function forgetProject(path: string): Promise<void> {
  try {
    await post("projects/forget", { path });
    await loadApp();
  } catch {
    // The row stays; nothing to tell.
  }
}

// How long ago, in words; nothing for an unreadable time.
export function timeAgo(when: unknown, now = Date.now()): string {
  const at = typeof when === "string" || typeof when === "number" ? new Date(when).getTime() : NaN;
  if (Number.isNaN(at)) return "";
  const seconds = (now - at) / 1000;
  if (seconds < 90) return translate("just now");
  if (seconds < 5400) return translate("{n} min ago", { n: Math.round(seconds / 60) });
  if (seconds < 129600) return translate("{n} h ago", { n: Math.round(seconds / 3600) });
  if (seconds < 1209600) return translate("{n} days ago", { n: Math.round(seconds / 86400) });
  return new Date(at).toLocaleDateString(currentLocale());
}

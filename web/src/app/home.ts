// Going between the projects home and a project in this window.
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { projectId } from "../state/address";
import { loadApp } from "../loading/load";
import { switchProject } from "../loading/project";
import { ApiError, post } from "../state/requests";
import { type Json } from "../state/store";

export function showAllProjects(): void {
  if (projectId() === undefined) return;
  switchProject(undefined);
  void loadApp();
}

export interface HeldProject {
  path: string;
  message: string;
}

let heldHandler: ((held: HeldProject) => void) | undefined;

// The one handler told when another editor holds a project; the returned
// function clears it.
export function onProjectHeld(handler: (held: HeldProject) => void): () => void {
  heldHandler = handler;
  return () => {
    if (heldHandler === handler) heldHandler = undefined;
  };
}

// Opens the project in the backend without switching this window.
export async function openProjectId(path: string): Promise<string> {
  const answer = await post<Json>("projects/open", { path });
  if (typeof answer?.id !== "string") throw new Error("no project id");
  return answer.id;
}

export async function openProjectHere(path: string, force = false): Promise<void> {
  let answer: Json;
  try {
    answer = await post<Json>("projects/open", { path, force });
  } catch (error) {
    const handler = heldHandler;
    if (error instanceof ApiError && error.code === "project_held" && !force && handler) {
      handler({ path, message: error.message });
      return;
    }
    throw error;
  }
  if (typeof answer?.id !== "string") throw new Error("no project id");
  switchProject(answer.id);
  await loadApp();
}

// Opening from a list or menu: a failure is told in a toast.
export async function openListedProject(path: string): Promise<void> {
  try {
    await openProjectHere(path);
  } catch (error) {
    notifyFailure(error, translate("That project could not be opened"));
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

// Opening a project through a file dialog, here or in a new window.
import { pageAddress } from "../state/address";
import { openProjectHere, openProjectId } from "../app/home";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { openDialog } from "../lib/dialogs";
import { focusWindow, openWindow } from "../lib/shell";
import { readSummaries, whereShown } from "../app/project-rows";

// The folder a chosen project file or folder stands for.
function folderOf(path: string): string {
  return path.replace(/\/project\.tulvo$/, "").replace(/\/+$/, "");
}

// A project some window already shows is brought to the front there, not
// opened a second time: whether that was done.
async function shownAlready(path: string): Promise<boolean> {
  const summary = readSummaries(readNow().open ?? []).find((s) => s.path !== "" && folderOf(s.path) === folderOf(path));
  if (!summary) return false;
  const { here, other } = whereShown(summary);
  if (here) return true;
  return other !== undefined && (await focusWindow(other.label));
}

export async function openProjectDialog(options: { newWindow?: boolean } = {}): Promise<void> {
  try {
    const home = readNow().app?.home;
    const paths = await openDialog({
      title: translate("Open a project"),
      project: true,
      defaultPath: typeof home === "string" && home !== "" ? home : undefined,
    });
    const path = paths?.[0];
    if (!path) return;
    if (await shownAlready(path)) return;
    if (options.newWindow) {
      // The backend opens it first, so the new window finds it open.
      const id = await openProjectId(path);
      openWindow(id, pageAddress(id));
    } else {
      await openProjectHere(path);
    }
  } catch (error) {
    notifyFailure(error, translate("That is not a project the editor can open"));
  }
}

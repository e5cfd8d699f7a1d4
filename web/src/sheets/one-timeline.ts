// Lite keeps a project to one timeline; making or importing another is a Pro task.
import { readNow } from "../state/store";
import { projectId } from "../state/address";
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";

export function liteWithProject(): boolean {
  return readNow().app?.mode === "lite" && projectId() !== undefined;
}

export function liteOneTimeline(): void {
  notify(translate("Lite shows one timeline"), {
    line: translate("New and imported timelines open in Pro. Switch to Pro in Settings."),
  });
}

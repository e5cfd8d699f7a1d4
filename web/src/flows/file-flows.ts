// The file flows: importing media or a timeline through a file dialog, and
// handing the timeline on screen off as an interchange file.
import { reloadTimelines, reveal } from "../loading/actions";
import { post } from "../state/requests";
import { readNow, type Json } from "../state/store";
import { openTimeline } from "../loading/timelines";
import { plural, translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { onMac } from "../kit/keys";
import { mediaFilter, openDialog, saveDialog, timelineFilter } from "../lib/dialogs";
import { announceImports, firstNames, keepImports, leftOut, lineOf, notFoundText } from "./import-news";

export interface HandOffFormat {
  id: "otio" | "fcpxml" | "edl" | "aaf";
  label: string;
  ext: string;
  what: () => string;
}

export const handOffFormats: readonly HandOffFormat[] = [
  { id: "otio", label: "OpenTimelineIO", ext: "otio", what: () => translate("Every track, layer and look; reads back exactly") },
  {
    id: "fcpxml", label: "Final Cut Pro XML", ext: "fcpxml",
    what: () => translate("Final Cut and Resolve: tracks, transforms, keyframes, speed, titles"),
  },
  {
    id: "edl", label: "EDL (CMX 3600)", ext: "edl",
    what: () => translate("The cut on V1 and all its sound, with speed and dissolves, for conform and grading"),
  },
  { id: "aaf", label: "AAF", ext: "aaf", what: () => translate("Avid and Pro Tools: tracks and cuts") },
];

// The label of every button that shows a file in the system's file browser.
export function showInFolderLabel(where: Pick<Navigator, "platform" | "userAgent"> = navigator): string {
  if (onMac(where)) return translate("Show in Finder");
  if (`${where.platform} ${where.userAgent}`.includes("Win")) return translate("Show in File Explorer");
  return translate("Show in folder");
}

export async function startImports(paths: string[]): Promise<Json[]> {
  return keepImports(await post("imports", { paths }));
}

export async function importMediaDialog(folder = false): Promise<void> {
  try {
    const paths = await openDialog({
      title: folder ? translate("Import a folder of media") : translate("Import media"),
      multiple: true,
      directory: folder,
      filters: folder ? undefined : [mediaFilter],
    });
    if (!paths) return;
    announceImports(await startImports(paths));
  } catch (error) {
    notifyFailure(error, translate("Those files could not be imported"));
  }
}

interface TimelineImport {
  name?: string;
  timeline?: string;
  importing?: number;
  missing?: number;
  not_found?: unknown[];
  refused?: number;
  dropped?: number;
  not_placed?: unknown[];
}

export async function importTimelineDialog(): Promise<void> {
  try {
    const paths = await openDialog({ title: translate("Import a timeline"), filters: [timelineFilter] });
    const path = paths?.[0];
    if (!path) return;
    const answer = await post<TimelineImport>("timelines/import", { path });
    await reloadTimelines();
    if (typeof answer?.timeline === "string" && answer.timeline !== "") await openTimeline(answer.timeline);
    const importing = answer?.importing ?? 0;
    const missing = answer?.missing ?? 0;
    let title = String(answer?.name ?? "");
    if (importing > 0) title += ` · ${plural(importing, "importing {n} file first", "importing {n} files first", { n: importing })}`;
    if (missing > 0) title += ` · ${notFoundText(missing)}`;
    const left = leftOut(answer as Json | undefined);
    if (left.titlePart) title += ` · ${left.titlePart}`;
    notify(title, { line: lineOf(firstNames(answer?.not_found), left.names) });
  } catch (error) {
    notifyFailure(error, translate("That timeline could not be read"));
  }
}

// The proposed file: the folder, the timeline's name with "/" and ":" made
// "-", and the format's extension.
export function handOffPath(folder: string, name: string, ext: string): string {
  return `${folder}/${name.replace(/[/:]/g, "-")}.${ext}`;
}

// What follows a path's last separator of either kind.
export const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export async function handOff(kind: string): Promise<void> {
  const format = handOffFormats.find((f) => f.id === kind);
  const tl = readNow().tl;
  if (!format || !tl) return;
  const s = readNow();
  const folder = s.renders || s.path;
  try {
    const path = await saveDialog({
      title: translate("Hand off as {label}", { label: format.label }),
      defaultPath: handOffPath(folder, tl.name ?? "", format.ext),
      filters: [{ name: format.label, extensions: [format.ext] }],
    });
    if (!path) return;
    const answer = await post<{ path?: string }>(`timelines/${encodeURIComponent(tl.id)}/export`, { kind: format.id, path });
    const written = answer?.path ?? path;
    notify(translate("Saved {name}", { name: fileName(written) }));
    reveal(written).catch(() => undefined);
  } catch (error) {
    notifyFailure(error, translate("The timeline could not be written"));
  }
}

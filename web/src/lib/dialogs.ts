// Asking for files and folders: the shell's native dialogs inside the
// desktop shell, the page's own file chooser in a plain browser and where
// the shell refuses a dialog it has not built.
import { translate } from "../i18n/language";
import { inShell, shellCommand } from "./shell";

export interface DialogFilter {
  name: string;
  extensions: string[];
  // The kind of file the backend's listing holds only when asked for it.
  kind?: ListedKind;
}

export type ListedKind = "lut" | "font";

export interface DialogRequest {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  // Choose a folder.
  directory?: boolean;
  // Choose a project folder.
  project?: boolean;
}

// The names are read when shown, so they follow the page's language.
export const mediaFilter: DialogFilter = {
  get name() {
    return translate("Media");
  },
  extensions: [
    "mov", "mp4", "m4v", "mxf", "mkv", "webm", "avi", "mts", "m2ts", "ts", "mpg", "mpeg", "3gp", "wmv", "flv", "dv",
    "wav", "aif", "aiff", "mp3", "m4a", "aac", "flac", "ogg", "opus", "caf", "wma",
    "png", "jpg", "jpeg", "tif", "tiff", "exr", "dpx", "bmp", "webp", "heic", "heif", "gif", "tga",
  ],
};

export const timelineFilter: DialogFilter = {
  get name() {
    return translate("Timelines");
  },
  extensions: ["otio", "fcpxml", "xml", "edl", "aaf"],
};

export const projectFilter: DialogFilter = {
  get name() {
    return translate("tulvolabs projects");
  },
  extensions: ["tulvo"],
};

export type ChooserMode = "open" | "folder" | "save";

export interface ChooserRequest {
  mode: ChooserMode;
  title: string;
  defaultPath?: string;
  filters: DialogFilter[];
  multiple: boolean;
}

type Chooser = (request: ChooserRequest) => Promise<string[] | null>;

let chooser: Chooser | undefined;

// The page's file chooser registers here while it is mounted.
export function setChooser(next: Chooser): () => void {
  chooser = next;
  return () => {
    if (chooser === next) chooser = undefined;
  };
}

function askChooser(request: ChooserRequest): Promise<string[] | null> {
  return chooser ? chooser(request) : Promise.resolve(null);
}

// The shell's dialog takes a name and extensions alone; the chooser also keeps
// the kind, to ask the listing for those files.
const copyFilters = (filters: DialogFilter[] | undefined, withKind = false): DialogFilter[] =>
  (filters ?? []).map((f) => ({ name: f.name, extensions: [...f.extensions], ...(withKind && f.kind ? { kind: f.kind } : {}) }));

function asPaths(answer: unknown): string[] | null {
  const list = typeof answer === "string" ? [answer] : Array.isArray(answer) ? answer : [];
  const paths = list.filter((p): p is string => typeof p === "string" && p !== "");
  return paths.length > 0 ? paths : null;
}

const refused = Symbol("refused");

// The shell's answer, or `refused` when the shell has no such dialog (it
// rejects with "<command> is not built here yet"); other failures reject.
async function nativeDialog(command: string, options: Record<string, unknown>): Promise<unknown> {
  try {
    return await shellCommand(command, { options });
  } catch (error) {
    if (typeof error === "string" && error === `${command} is not built here yet`) return refused;
    throw error;
  }
}

// The chosen paths, or null when cancelled. A failing native dialog rejects.
export async function openDialog(request: DialogRequest): Promise<string[] | null> {
  const { title = "", defaultPath, multiple = false, directory = false, project = false } = request;
  if (inShell()) {
    const options: Record<string, unknown> = {
      title,
      directory: directory || project,
      multiple,
      defaultPath,
      canCreateDirectories: true,
    };
    if (!project) options.filters = copyFilters(request.filters);
    const answer = await nativeDialog("plugin:dialog|open", options);
    if (answer !== refused) return asPaths(answer);
  }
  return askChooser({
    mode: directory ? "folder" : "open",
    title,
    defaultPath,
    filters: project ? [projectFilter] : copyFilters(request.filters, true),
    multiple,
  });
}

// The path to write, or null when cancelled. A failing native dialog rejects.
export async function saveDialog(request: Pick<DialogRequest, "title" | "defaultPath" | "filters">): Promise<string | null> {
  const { title = "", defaultPath } = request;
  if (inShell()) {
    const answer = await nativeDialog("plugin:dialog|save", { title, defaultPath, filters: copyFilters(request.filters) });
    if (answer !== refused) return typeof answer === "string" && answer !== "" ? answer : null;
  }
  const paths = await askChooser({ mode: "save", title, defaultPath, filters: copyFilters(request.filters, true), multiple: false });
  return paths?.[0] ?? null;
}

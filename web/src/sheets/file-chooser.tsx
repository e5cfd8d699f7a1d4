// The page's own file chooser: outside the desktop shell no native dialog can
// answer a path on the backend's machine, so this browses its folders.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactElement } from "react";
import { get } from "../state/requests";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { Button, Fault, Icon, IconButton, TextField } from "../kit/controls";
import { errorSentence } from "../kit/failure";
import { onMac } from "../kit/keys";
import type { IconName } from "../kit/icons";
import { Sheet } from "../kit/sheet";
import { classList } from "../kit/small";
import { setChooser, type ChooserMode, type ChooserRequest, type DialogFilter } from "../lib/dialogs";
import css from "./file-chooser.module.css";

export interface FsEntry {
  name: string;
  path: string;
  dir: boolean;
  kind?: string;
  size?: number;
  project?: boolean;
}

export interface Listing {
  path: string;
  parent: string;
  home: string;
  entries: FsEntry[];
}

export const pickerKey = "tulvo-editor:picker";

export interface FilterTest {
  passes(name: string): boolean;
  // Project folders are picked like files instead of being entered.
  picksProjects: boolean;
}

export function filterTest(filters: readonly DialogFilter[]): FilterTest {
  const endings = filters.flatMap((f) => f.extensions).map((e) => "." + e.toLowerCase());
  return {
    passes: (name) => endings.length === 0 || endings.some((end) => name.toLowerCase().endsWith(end)),
    picksProjects: endings.includes(".tulvo"),
  };
}

export function shownRows(entries: readonly FsEntry[], mode: ChooserMode, test: FilterTest): FsEntry[] {
  return entries.filter((e) => e.dir || mode === "save" || (mode === "open" && test.passes(e.name)));
}

// The listing of a folder, with the kinds of file the filters need that the
// backend lists only when asked.
export function listAddress(folder: string, filters: readonly DialogFilter[]): string {
  const kinds = [...new Set(filters.flatMap((f) => (f.kind ? [f.kind] : [])))];
  return "fs?path=" + encodeURIComponent(folder) + (kinds.length > 0 ? "&kinds=" + kinds.join(",") : "");
}

export function sizeText(bytes: number): string {
  if (bytes > 1e9) return (bytes / 1e9).toFixed(1) + " GB";
  if (bytes > 1e6) return (bytes / 1e6).toFixed(1) + " MB";
  return Math.max(1, Math.round(bytes / 1000)) + " KB";
}

export function rowIcon(entry: FsEntry): IconName {
  if (entry.dir) return entry.project ? "film" : "folder";
  if (entry.kind === "timeline") return "timeline";
  return entry.kind === "project" ? "film" : "image";
}

function rowNote(entry: FsEntry): string {
  if (entry.dir) return entry.project ? translate("Project") : "";
  return sizeText(entry.size ?? 0);
}

export function primaryLabel(mode: ChooserMode, selected: number): string {
  if (mode === "save") return translate("Save");
  if (mode === "folder") return translate("Choose");
  return selected > 1 ? translate("Open {n}", { n: selected }) : translate("Open");
}

// Where the chooser starts: the folder to list and the name field's text.
export function startAt(request: Pick<ChooserRequest, "mode" | "defaultPath">, remembered: string): { folder: string; name: string } {
  const given = request.defaultPath ?? "";
  if (given === "") return { folder: remembered, name: "" };
  if (request.mode !== "save") return { folder: given, name: "" };
  const cut = given.lastIndexOf("/");
  if (cut < 0) return { folder: "", name: given };
  return { folder: cut === 0 ? "/" : given.slice(0, cut), name: given.slice(cut + 1) };
}

// A folder typed into the path field; "~" stands for the home folder.
export function typedFolder(text: string, home: string): string {
  const typed = text.trim();
  if (typed === "~") return home;
  return typed.startsWith("~/") && home !== "" ? home.replace(/\/+$/, "") + typed.slice(1) : typed;
}

export interface ClickContext {
  mode: ChooserMode;
  multiple: boolean;
  test: FilterTest;
  selection: readonly string[];
}

export type ClickResult =
  | { enter: string }
  | { name: string }
  | { selection: string[] };

const entersOnClick = (entry: FsEntry, test: FilterTest) => entry.dir && !(test.picksProjects && entry.project);

// A single click; `adding` is Cmd, Ctrl or Shift held.
export function clickRow(entry: FsEntry, context: ClickContext, adding: boolean): ClickResult {
  const { mode, multiple, selection } = context;
  if (entersOnClick(entry, context.test) && mode !== "folder" && !(mode === "open" && multiple)) return { enter: entry.path };
  if (mode === "save" && !entry.dir) return { name: entry.name };
  if (multiple && adding) {
    const chosen = selection.includes(entry.path);
    return { selection: chosen ? selection.filter((p) => p !== entry.path) : [...selection, entry.path] };
  }
  return { selection: [entry.path] };
}

export function doubleClickRow(entry: FsEntry, context: ClickContext): { enter: string } | { choose: string[] } | undefined {
  if (entersOnClick(entry, context.test)) return { enter: entry.path };
  return context.mode === "open" ? { choose: [entry.path] } : undefined;
}

export function pressPrimary(mode: ChooserMode, selection: readonly string[], folder: string, name: string): { choose: string[] } | { error: string } {
  if (mode === "folder") return { choose: [selection[0] ?? folder] };
  if (mode === "save") {
    const file = name.trim();
    if (file === "") return { error: translate("Give the file a name") };
    return { choose: [folder.replace(/\/+$/, "") + "/" + file] };
  }
  if (selection.length === 0) return { error: translate("Pick a file") };
  return { choose: [...selection] };
}

function remembered(): string {
  try {
    return localStorage.getItem(pickerKey) ?? "";
  } catch {
    return "";
  }
}

function remember(path: string): void {
  try {
    localStorage.setItem(pickerKey, path);
  } catch {
    // Not remembered; the next chooser starts at home.
  }
}

function readListing(answer: Partial<Listing> | undefined, asked: string): Listing {
  const entries = Array.isArray(answer?.entries) ? answer.entries : [];
  return {
    path: typeof answer?.path === "string" ? answer.path : asked,
    parent: typeof answer?.parent === "string" ? answer.parent : "",
    home: typeof answer?.home === "string" ? answer.home : "",
    entries: entries.filter((e): e is FsEntry => typeof e?.name === "string" && typeof e?.path === "string"),
  };
}

interface Asking {
  request: ChooserRequest;
  answer: (paths: string[] | null) => void;
}

const emptyListing: Listing = { path: "", parent: "", home: "", entries: [] };

export function FileChooser(): ReactElement | null {
  const [asking, setAsking] = useState<Asking | undefined>();
  const [listing, setListing] = useState<Listing>(emptyListing);
  const [selection, setSelection] = useState<string[]>([]);
  const [name, setName] = useState("");
  const [error, setError] = useState("");
  const [typed, setTyped] = useState("");
  const listed = useRef(0);
  const edits = useRef(0);
  const wanted = useRef<readonly DialogFilter[]>([]);
  const rows = useRef<HTMLDivElement>(null);

  // A typed folder that can't be listed says so and the listing stays.
  const list = async (folder: string, typedIn = false) => {
    const mine = ++listed.current;
    const edit = edits.current;
    try {
      const answer = await get<Partial<Listing>>(listAddress(folder, wanted.current));
      if (mine !== listed.current) return;
      const shown = readListing(answer, folder);
      setListing(shown);
      // What the artist typed while it was asked for is theirs.
      if (typedIn || edit === edits.current) setTyped(shown.path);
      setSelection([]);
      setError("");
      remember(shown.path);
    } catch (failure) {
      if (mine !== listed.current) return;
      if (typedIn) setError(errorSentence(failure, translate("That folder could not be opened")));
      // A folder that went away lists home instead, without a word.
      else if (folder !== "") await list("");
      else setError(errorSentence(failure, translate("That did not work")));
    }
  };

  useEffect(
    () =>
      setChooser(
        (request) =>
          new Promise((answer) => {
            setAsking((before) => {
              before?.answer(null);
              return { request, answer };
            });
            // Never used here yet: the open project's folder, else home.
            const start = startAt(request, remembered() || readNow().path || "");
            wanted.current = request.filters;
            setSelection([]);
            setError("");
            setName(start.name);
            setListing({ ...emptyListing, path: start.folder });
            setTyped(start.folder);
            void list(start.folder);
          }),
      ),
    [],
  );

  if (!asking) return null;
  const { mode, multiple, filters, title } = asking.request;
  const test = filterTest(filters);
  const context: ClickContext = { mode, multiple, test, selection };
  const shown = shownRows(listing.entries, mode, test);

  const finish = (paths: string[] | null) => {
    listed.current++;
    asking.answer(paths);
    setAsking(undefined);
  };

  const click = (entry: FsEntry, adding: boolean) => {
    const result = clickRow(entry, context, adding);
    if ("enter" in result) void list(result.enter);
    else if ("name" in result) setName(result.name);
    else setSelection(result.selection);
  };

  const doubleClick = (entry: FsEntry) => {
    const result = doubleClickRow(entry, context);
    if (!result) return;
    if ("enter" in result) void list(result.enter);
    else finish(result.choose);
  };

  const primary = () => {
    const result = pressPrimary(mode, selection, listing.path, name);
    if ("error" in result) setError(result.error);
    else finish(result.choose);
  };

  const onRowKey = (e: KeyboardEvent<HTMLDivElement>, entry: FsEntry, at: number) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const next = rows.current?.querySelectorAll<HTMLElement>('[role="option"]')[at + (e.key === "ArrowDown" ? 1 : -1)];
      next?.focus();
    } else if (e.key === "Enter") {
      e.preventDefault();
      doubleClick(entry);
    } else if (e.key === " ") {
      e.preventDefault();
      click(entry, e.metaKey || e.ctrlKey || e.shiftKey);
    }
  };

  const footer = (
    <>
      <Button variant="quiet" onClick={() => finish(null)}>{translate("Cancel")}</Button>
      <Button variant="primary" onClick={primary}>{primaryLabel(mode, selection.length)}</Button>
    </>
  );

  return (
    <Sheet open close={() => finish(null)} title={title} wide="max" footer={footer}>
      <div className={css.bar}>
        <IconButton icon="arrow-up" label={translate("Up a folder")} disabled={!listing.parent} onClick={() => void list(listing.parent)} />
        <IconButton icon="home" label={translate("Home")} onClick={() => void list(listing.home)} />
        <input className={css.where} type="text" dir="ltr" spellCheck={false} aria-label={translate("Path")} value={typed}
          onChange={(e) => {
            edits.current++;
            setTyped(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            // The sheet's Enter would press its primary button.
            e.preventDefault();
            void list(typedFolder(typed, listing.home), true);
          }} />
      </div>
      <div ref={rows} className={css.rows} role="listbox" aria-label={translate("Files")} aria-multiselectable={multiple || undefined}>
        {shown.length === 0 ? (
          <p className={css.empty}>{translate("Nothing here the editor can use")}</p>
        ) : (
          shown.map((entry, at) => (
            <div
              key={entry.path}
              role="option"
              aria-selected={selection.includes(entry.path)}
              tabIndex={0}
              className={classList(css.row, selection.includes(entry.path) && css.picked)}
              title={entry.path}
              onClick={(e: MouseEvent) => click(entry, e.metaKey || e.ctrlKey || e.shiftKey)}
              onDoubleClick={() => doubleClick(entry)}
              onKeyDown={(e) => onRowKey(e, entry, at)}
            >
              <Icon name={rowIcon(entry)} />
              <span className={css.name}>{entry.name}</span>
              <span className={css.note}>{rowNote(entry)}</span>
            </div>
          ))
        )}
      </div>
      {mode === "save" && <TextField id="file-chooser-name" label={translate("Name")} value={name} change={setName} />}
      {mode === "open" && multiple && (
        <p className={css.hint}>
          {onMac()
            ? translate("Double-click a folder to go in. Cmd-click picks more than one; a folder picked comes in whole, as a bin.")
            : translate("Double-click a folder to go in. Ctrl-click picks more than one; a folder picked comes in whole, as a bin.")}
        </p>
      )}
      {error && <Fault text={error} />}
    </Sheet>
  );
}

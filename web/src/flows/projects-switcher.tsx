// The projects switcher: the pop-up under the project's name that lists the
// open projects with their conversations and the recent ones, found by typing
// and steered with the arrow keys.
import { Popover } from "@base-ui/react/popover";
import { useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type ReactElement, type RefObject } from "react";
import { showAllProjects } from "../app/home";
import {
  goToProject,
  openRecentProject,
  ProjectRows,
  readSummaries,
  stepProject,
  type RecentProject,
  type RowPick,
} from "../app/project-rows";
import { folderHints } from "../app/project-folders";
import { SampleFilmButton } from "../app/sample-film-button";
import { useApp, type Json } from "../state/store";
import { translate, translateIn } from "../i18n/language";
import { Button, Icon, IconButton, KeyCap, withTip } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { classList, leftToRight } from "../kit/small";
import { openSheet } from "../sheets/sheet-store";
import { openProjectDialog } from "./open-project";
import { filterOpen, filterRecent, findKey, highlightedRow, movedIndex, rowKey, switcherRows, timeAgo } from "./switcher-list";
import css from "./projects-switcher.module.css";

// Page-wide: Shift+1, the "What is working" pill and the trigger all open
// the same pop-up.
let switcherOpen = false;
const listeners = new Set<() => void>();

function setOpen(open: boolean): void {
  if (open === switcherOpen) return;
  switcherOpen = open;
  for (const listener of listeners) listener();
}

export const switcherStore = {
  getState: () => ({ open: switcherOpen }),
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export function openSwitcher(): void {
  setOpen(true);
}

export function closeSwitcher(): void {
  setOpen(false);
}

function useSwitcherOpen(): boolean {
  return useSyncExternalStore(switcherStore.subscribe, () => switcherOpen);
}

const noRecent: RecentProject[] = [];
const recentOf = (app: Json | undefined) => (Array.isArray(app?.recent) ? (app.recent as RecentProject[]) : noRecent);

function pickRow(row: RowPick, newWindow: boolean): void {
  closeSwitcher();
  if (row.kind === "recent") void openRecentProject(row.recent, { newWindow });
  else if (row.kind === "run") void goToProject(row.project, { newWindow, thread: row.run.thread });
  else void goToProject(row.project, { newWindow });
}

// Each item closes the switcher before its own action.
function closingFirst(items: readonly MenuItem[]): MenuItem[] {
  return items.map((item) =>
    item === "sep"
      ? item
      : {
          ...item,
          select: () => {
            closeSwitcher();
            item.select();
          },
        },
  );
}

function scrollToRow(body: HTMLElement | null, key: string): void {
  const row = [...(body?.querySelectorAll<HTMLElement>("[data-row]") ?? [])].find((r) => r.dataset.row === key);
  row?.scrollIntoView?.({ block: "nearest" });
}

interface RecentProps {
  recent: readonly RecentProject[];
  active?: string;
  folders: ReadonlyMap<string, string>;
}

function RecentRows({ recent, active, folders }: RecentProps): ReactElement {
  return (
    <ul className={css.rows}>
      {recent.map((r) => (
        <li key={r.path}>
          <button
            type="button"
            data-row={r.path}
            title={r.path}
            className={classList(css.row, active === r.path && css.active)}
            onClick={(e) => pickRow({ kind: "recent", recent: r }, e.ctrlKey || e.metaKey)}
          >
            <Icon name="film" size={10} />
            <span className={css.name}>{r.name}</span>
            {folders.has(r.path) && <span className={css.folder}>{leftToRight(folders.get(r.path) ?? "")}</span>}
            <span className={css.side}>{timeAgo(r.opened)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

function Footer({ file }: { file: readonly MenuItem[] }): ReactElement {
  const leave = (then: () => void) => () => {
    closeSwitcher();
    then();
  };
  const fileTrigger = (
    <button type="button" className="icon-btn" aria-label={translate("File")}>
      <Icon name="ellipsis" />
    </button>
  );
  return (
    <div className={css.foot}>
      <span className={css.hint}>
        <KeyCap text="Enter" />
        {translate("Switch")}
      </span>
      <span className={css.hint}>
        <KeyCap text="Ctrl+Enter" />
        {translate("New window")}
      </span>
      <span className={css.acts}>
        <Button size="sm" variant="quiet" onClick={leave(() => openSheet("new-project"))}>
          {translate("New project…")}
        </Button>
        <Button size="sm" variant="quiet" onClick={leave(() => void openProjectDialog())}>
          {translate("Open…")}
        </Button>
        <Button size="sm" variant="quiet" onClick={leave(showAllProjects)}>
          {translate("All projects")}
        </Button>
        {file.length > 0 && <Menu items={closingFirst(file)} trigger={fileTrigger} tip={translate("File")} />}
      </span>
    </div>
  );
}

interface ListProps {
  file: readonly MenuItem[];
  lite?: boolean;
  find: RefObject<HTMLInputElement | null>;
}

export function SwitcherList({ file, lite, find }: ListProps): ReactElement {
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const body = useRef<HTMLDivElement>(null);
  const open = readSummaries(useApp((s) => s.open));
  const recent = useApp((s) => recentOf(s.app));
  const shownOpen = useMemo(() => filterOpen(open, query), [open, query]);
  const shownRecent = useMemo(() => filterRecent(recent, open, query), [recent, open, query]);
  // Named from every listed project, so that the hints hold while typing.
  const folders = useMemo(() => folderHints([...open, ...filterRecent(recent, open, "")]), [recent, open]);
  const rows = switcherRows(shownOpen, shownRecent);
  const highlighted = highlightedRow(rows, index);
  const active = highlighted && rowKey(highlighted);

  const move = (step: number) => {
    const next = movedIndex(index, step, rows.length);
    setIndex(next);
    if (rows[next]) scrollToRow(body.current, rowKey(rows[next]));
  };
  const keys = (e: KeyboardEvent<HTMLInputElement>) => {
    const what = findKey(e);
    if (!what) return;
    e.preventDefault();
    if ("move" in what) move(what.move);
    else if (highlighted) pickRow(highlighted, what.newWindow);
  };

  const findLabel = translate("Find a project");
  return (
    <>
      <div className={css.find}>
        <Icon name="search" />
        <input
          ref={find}
          id="project-find"
          className={css.input}
          placeholder={findLabel}
          aria-label={findLabel}
          spellCheck={false}
          autoComplete="off"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setIndex(0);
          }}
          onKeyDown={keys}
        />
        <KeyCap text="Shift+1" />
        <IconButton icon="chevron-left" label={translate("Previous project")} tipKey="Ctrl+Shift+[" disabled={open.length < 2} onClick={() => stepProject(-1)} />
        <IconButton icon="chevron-right" label={translate("Next project")} tipKey="Ctrl+Shift+]" disabled={open.length < 2} onClick={() => stepProject(1)} />
      </div>
      <div className={css.body} ref={body}>
        {shownOpen.length > 0 && (
          <section>
            <h3 className={css.head}>{translateIn("state", "Open")}</h3>
            <ProjectRows open={shownOpen} active={active} lite={lite} onPick={pickRow} folders={folders} />
          </section>
        )}
        {shownRecent.length > 0 && (
          <section>
            <h3 className={css.head}>{translate("Recent")}</h3>
            <RecentRows recent={shownRecent} active={active} folders={folders} />
          </section>
        )}
        {rows.length === 0 && <p className={css.none}>{query ? translate("No project by that name") : translate("No projects yet")}</p>}
        {rows.length === 0 && !query && <SampleFilmButton size="sm" className={css.sample} onStart={closeSwitcher} />}
      </div>
      <Footer file={file} />
    </>
  );
}

interface SwitcherProps {
  file: readonly MenuItem[];
  lite?: boolean;
  className?: string;
}

export function ProjectsSwitcher({ file, lite, className }: SwitcherProps): ReactElement {
  const open = useSwitcherOpen();
  const name = useApp((s) => (typeof s.project?.name === "string" ? s.project.name : ""));
  const trigger = useRef<HTMLButtonElement>(null);
  const find = useRef<HTMLInputElement>(null);
  return (
    <Popover.Root open={open} onOpenChange={(next) => (next ? openSwitcher() : closeSwitcher())}>
      {withTip(
        <Popover.Trigger ref={trigger} className={classList(css.trigger, className)}>
          <span className={css.label}>{name || translate("Projects")}</span>
          <Icon name="chevron-down" size={12} />
        </Popover.Trigger>,
        { tip: translate("Projects"), tipKey: "Shift+1" },
      )}
      <Popover.Portal>
        <Popover.Positioner className={css.place} side="bottom" align="start" sideOffset={4} collisionPadding={4} anchor={trigger}>
          <Popover.Popup className={css.pop} aria-label={translate("Projects")} initialFocus={find}>
            <SwitcherList file={file} lite={lite} find={find} />
          </Popover.Popup>
        </Popover.Positioner>
      </Popover.Portal>
    </Popover.Root>
  );
}

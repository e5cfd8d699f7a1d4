// The Pro window's title strip: back to all projects, the project and its
// timelines, undo and redo, the page tabs, and what is under way.
import { useRef, useState, type CSSProperties, type KeyboardEvent, type ReactElement } from "react";
import { AccountMenu } from "../account/account-menu";
import { requestClose } from "../flows/close-guard";
import { HelpButton } from "../flows/help-menu";
import { handOff, handOffFormats, importMediaDialog, importTimelineDialog } from "../flows/file-flows";
import { ProjectsSwitcher } from "../flows/projects-switcher";
import { UpdatesButton } from "../flows/updates-button";
import { WorkingButton } from "../flows/working";
import { translate } from "../i18n/language";
import { Button, IconButton, withTip } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { showMissingFiles } from "../media/missing-files";
import { openMulticamSheet } from "../sheets/multicam-sheet";
import { notify } from "../kit/notices";
import { projectId } from "../state/address";
import { restartAndLoad } from "../loading/load";
import { deleteTimeline, newTimeline, renameTimeline, restoreTimeline } from "../loading/actions";
import { importPill, renderPill, versionName, type Pill } from "./bar-state";
import { showAllProjects } from "./home";
import { post } from "../state/requests";
import { useApp, type Json } from "../state/store";
import { openTimeline, redoEdit, undoEdit } from "../loading/timelines";
import { openSheet } from "../sheets/sheet-store";
import { openPanelsMenu, toggleChat, useOpenPanels } from "../view/dock";
import { setView, useView, type PageName } from "../view/view";
import css from "./top-bar.module.css";

export const pageTabs: Array<{ id: PageName; label: string; tipKey: string }> = [
  { id: "media", label: "Media", tipKey: "Shift+2" },
  { id: "edit", label: "Edit", tipKey: "Shift+4" },
  { id: "deliver", label: "Deliver", tipKey: "Shift+8" },
];

const pageLabel = (id: PageName) =>
  id === "media" ? translate("Media") : id === "edit" ? translate("Edit") : translate("Deliver");

// The wordmark, leading back to all projects.
export function HomeMark(): ReactElement {
  return withTip(
    <button type="button" className={`${css.mark} wordmark-2`} aria-label={translate("All projects")} onClick={showAllProjects}>
      <b>tulvo</b>labs
    </button>,
    { tip: translate("All projects") },
  );
}

function ignore(): void {
  // A failed timeline request rejects where it is made; the menu adds nothing.
}

function TimelineMenu(): ReactElement {
  const tl = useApp((s) => s.tl);
  const timelines = useApp((s) => s.timelines);
  const [renaming, setRenaming] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const name = tl?.name ?? "";

  if (renaming && tl) {
    const done = () => {
      const text = field.current?.value.trim() ?? "";
      setRenaming(false);
      if (text !== "" && text !== name) renameTimeline(String(tl.id), text).catch(ignore);
    };
    const keys = (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === "Enter") e.currentTarget.blur();
      if (e.key === "Escape") {
        e.currentTarget.value = name;
        e.currentTarget.blur();
      }
    };
    return (
      <input
        ref={field}
        className={`field ${css.rename}`}
        aria-label={translate("Timeline name")}
        defaultValue={name}
        autoFocus
        onBlur={done}
        onKeyDown={keys}
      />
    );
  }

  const items: MenuItem[] = [
    ...timelines.map((t: Json) => ({
      label: String(t.name ?? ""),
      icon: t.id === tl?.id ? ("check" as const) : t.parent ? ("git-branch" as const) : ("timeline" as const),
      select: () => void openTimeline(String(t.id)).catch(ignore),
    })),
    "sep",
    {
      label: translate("New version of this timeline"),
      icon: "git-branch",
      disabled: !tl,
      select: () => tl && void newTimeline(versionName(name, timelines), String(tl.id)).catch(ignore),
    },
    { label: translate("New timeline…"), icon: "plus", key: "Ctrl+N", select: () => openSheet("new-timeline") },
    { label: translate("Rename…"), icon: "rename", disabled: !tl, select: () => setRenaming(true) },
    { label: translate("Timeline settings…"), icon: "sliders", disabled: !tl, select: () => openSheet("timeline") },
    {
      label: translate("Delete this timeline"),
      icon: "trash",
      disabled: !tl || timelines.length < 2,
      select: () => {
        if (!tl) return;
        const id = String(tl.id);
        deleteTimeline(id)
          .then(() => notify(translate("Deleted {name}", { name }), { undo: () => void restoreTimeline(id).catch(ignore) }))
          .catch(ignore);
      },
    },
  ];
  const trigger = (
    <button type="button" className={css.tlBtn}>
      <span className={css.tlName}>{tl ? name : translate("No timeline")}</span>
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
        <path d="M2 4l3 3 3-3" fill="none" stroke="currentColor" strokeWidth="1.4" />
      </svg>
    </button>
  );
  return <Menu trigger={trigger} items={items} />;
}

export const importMediaItem = (): MenuItem => ({ label: translate("Import media…"), icon: "download", key: "Ctrl+I", select: () => void importMediaDialog() });

// The project's settings, the app's and closing: the end of both modes' project menus.
export function projectEndItems(): MenuItem[] {
  return [
    { label: translate("Project settings…"), icon: "sliders", select: () => openSheet("project") },
    { label: translate("Settings…"), icon: "settings", key: "Ctrl+,", select: () => openSheet("app") },
    { label: translate("Close project"), icon: "x", select: () => requestClose(projectId()) },
  ];
}

// The project's file menu, handed to the projects switcher.
function fileMenu(): MenuItem[] {
  return [
    importMediaItem(),
    { label: translate("Import a folder…"), icon: "folder", select: () => void importMediaDialog(true) },
    { label: translate("Import a timeline…"), icon: "timeline", key: "Ctrl+Shift+I", select: () => void importTimelineDialog() },
    "sep",
    ...handOffFormats.map((f): MenuItem => ({ label: translate("Hand off as {label}…", { label: f.label }), icon: "upload", select: () => void handOff(f.id) })),
    "sep",
    { label: translate("Find missing files…"), icon: "folder", select: () => showMissingFiles() },
    { label: translate("New multicam clip…"), icon: "film", select: () => openMulticamSheet() },
    "sep",
    ...projectEndItems(),
  ];
}

export function UndoRedo(): ReactElement {
  const history = useApp((s) => s.history);
  return (
    <>
      <IconButton icon="undo" label={translate("Undo")} tipKey="Ctrl+Z" disabled={!history?.undo} onClick={() => void undoEdit()} />
      <IconButton icon="redo" label={translate("Redo")} tipKey="Ctrl+Shift+Z" disabled={!history?.redo} onClick={() => void redoEdit()} />
    </>
  );
}

export function ChatSwitch({ open, flip }: { open: boolean; flip: () => void }): ReactElement {
  return (
    <IconButton
      icon="panel-right"
      label={translate("Chat")}
      tip={open ? translate("Hide the chat") : translate("Show the chat")}
      tipKey="Ctrl+Shift+K"
      pressed={open}
      onClick={flip}
    />
  );
}

export function SettingsButton(): ReactElement {
  return <IconButton icon="settings" label={translate("Settings")} tipKey="Ctrl+," onClick={() => openSheet("app")} />;
}

// Without somewhere to go the pill only tells.
export function PillButton({ pill, go }: { pill: Pill; go?: () => void }): ReactElement {
  const ring = <span className={css.ring} style={{ ["--p" as string]: pill.pct } as CSSProperties} aria-hidden />;
  if (!go) {
    return (
      <span className={css.jobs} role="status">
        {ring}
        {pill.text}
      </span>
    );
  }
  return withTip(
    <button type="button" className={css.jobs} onClick={go}>
      {ring}
      {pill.text}
    </button>,
    { tip: pill.tip },
  );
}

export function stopImports(): void {
  post("imports/stop", {}).catch(() => notify(translate("That did not work"), { bad: true }));
}

function PageTabs(): ReactElement {
  const page = useView((v) => v.page);
  return (
    <nav className={css.pages} aria-label={translate("Pages")}>
      {pageTabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          className={`${css.page} ${tab.id === page ? css.on : ""}`}
          aria-current={tab.id === page ? "page" : undefined}
          aria-keyshortcuts={tab.tipKey}
          onClick={() => setView({ page: tab.id })}
        >
          {pageLabel(tab.id)}
        </button>
      ))}
    </nav>
  );
}

export function TopBar(): ReactElement {
  const project = useApp((s) => s.project);
  const offline = useApp((s) => s.offline);
  const imports = importPill(useApp((s) => s.imports));
  const renders = renderPill(useApp((s) => s.jobs));
  const page = useView((v) => v.page);
  const open = useOpenPanels(page);
  const chatOpen = open.includes("chat");
  const panelsButton = useRef<HTMLSpanElement>(null);

  const openPanels = () => {
    const rect = panelsButton.current?.getBoundingClientRect();
    if (rect) openPanelsMenu(rect.right - 200, rect.bottom + 4);
    else openPanelsMenu(window.innerWidth - 240, 44);
  };

  return (
    <header className={css.bar} data-block="top">
      <HomeMark />
      <div className={css.where}>
        <ProjectsSwitcher file={project ? fileMenu() : []} className={css.proj} />
        {project && (
          <>
            <span className={css.slash}>/</span>
            <TimelineMenu />
            <span className={css.history}>
              <UndoRedo />
            </span>
          </>
        )}
      </div>
      {project ? <PageTabs /> : <span />}
      <div className={css.end}>
        {offline && (
          <>
            <span className={css.off}>{translate("Not answering")}</span>
            <Button variant="quiet" size="sm" onClick={() => void restartAndLoad()}>
              {translate("Try again")}
            </Button>
          </>
        )}
        {project && imports && (
          <>
            <PillButton pill={imports} go={() => setView({ page: "media" })} />
            <IconButton icon="stop" label={translate("Stop importing")} onClick={stopImports} />
          </>
        )}
        {project && renders && <PillButton pill={renders} go={() => setView({ page: "deliver" })} />}
        <WorkingButton />
        <UpdatesButton />
        <HelpButton />
        <SettingsButton />
        {project && (
          <>
            <span ref={panelsButton}>
              <IconButton icon="layout-grid" label={translate("Panels")} onClick={openPanels} />
            </span>
            <ChatSwitch open={chatOpen} flip={toggleChat} />
          </>
        )}
        <AccountMenu />
      </div>
    </header>
  );
}

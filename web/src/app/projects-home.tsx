// The window without a project: make or open one, or pick one from the lists.
import { useState, type ReactElement } from "react";
import { openProjectDialog } from "../flows/open-project";
import { askUpdateCheck } from "../flows/update-panel";
import { UpdatesButton } from "../flows/updates-button";
import { inShell } from "../lib/shell";
import { timeAgo } from "../flows/switcher-list";
import { translate, translateIn } from "../i18n/language";
import { Button, IconButton } from "../kit/controls";
import { leftToRight } from "../kit/small";
import { openSheet } from "../sheets/sheet-store";
import { forgetProject, openListedProject } from "./home";
import { folderHints } from "./project-folders";
import { SampleFilmButton } from "./sample-film-button";
import { goToProject, ProjectRows, readSummaries, type RecentProject, type RowPick } from "./project-rows";
import { useApp, type Json } from "../state/store";
import css from "./projects-home.module.css";

// The remembered projects that are not open already.
export function listedProjects(recent: readonly RecentProject[], open: readonly Json[]): RecentProject[] {
  const opened = new Set(open.map((p) => p.path));
  return recent.filter((r) => !opened.has(r.path));
}

// Only open projects and their runs are listed here.
function goTo(pick: RowPick, newWindow: boolean): void {
  if (pick.kind === "open") void goToProject(pick.project, { newWindow });
  else if (pick.kind === "run") void goToProject(pick.project, { newWindow, thread: pick.run.thread });
}

function ProjectRow({ project, opening, open }: { project: RecentProject; opening: string; open: (path: string) => void }): ReactElement {
  const busy = opening === project.path;
  return (
    <div className={`${css.item} ${project.gone ? css.gone : ""}`}>
      <button type="button" title={project.path} disabled={project.gone || opening !== ""} onClick={() => open(project.path)}>
        <span className={css.name}>{project.name}</span>
        <span className={css.where}>{project.gone ? translate("Not found") : leftToRight(project.path)}</span>
        <span className={css.when}>{busy ? translate("Opening…") : timeAgo(project.opened)}</span>
      </button>
      {!project.found && (
        <IconButton icon="x" className={css.forget} label={translate("Remove from the list")} onClick={() => void forgetProject(project.path)} />
      )}
    </div>
  );
}

export function ProjectsHome(): ReactElement {
  const recent = useApp((s) => (s.app?.recent as RecentProject[] | undefined) ?? noProjects);
  const open = useApp((s) => s.open);
  const lite = useApp((s) => s.app?.mode === "lite");
  const [opening, setOpening] = useState("");
  const listed = listedProjects(recent, open);
  const summaries = readSummaries(open);
  // The listed rows show their whole path; the open rows only what differs.
  const folders = folderHints([...summaries, ...listed]);

  const openOne = async (path: string) => {
    setOpening(path);
    try {
      await openListedProject(path);
    } finally {
      setOpening("");
    }
  };

  return (
    <div className={css.wrap}>
      <div className={`${css.box} ${css.rise}`}>
        <div className={css.start}>
          <h1 className="wordmark">
            <b>tulvo</b>labs
          </h1>
          <Button className={css.act} icon="plus" shortcut="Ctrl+Alt+N" onClick={() => openSheet("new-project")}>
            {translate("New project")}
          </Button>
          <Button className={css.act} icon="folder" shortcut="Ctrl+O" onClick={() => void openProjectDialog()}>
            {translate("Open project…")}
          </Button>
          {inShell() && (
            // The home has no top bar, so the button that answers the check sits here.
            <div className={css.check}>
              <Button className={css.act} icon="download" onClick={askUpdateCheck}>
                {translate("Check for updates")}
              </Button>
              <UpdatesButton />
            </div>
          )}
        </div>
        <section className={css.recent} aria-label={translate("Projects")}>
          {open.length > 0 && (
            <>
              <h2>{translateIn("state", "Open")}</h2>
              <div className={css.open}>
                <ProjectRows open={summaries} lite={lite} onPick={goTo} big folders={folders} />
              </div>
            </>
          )}
          <h2>{translate("Projects")}</h2>
          {listed.length > 0 ? (
            listed.map((p) => <ProjectRow key={p.path} project={p} opening={opening} open={(path) => void openOne(path)} />)
          ) : open.length > 0 ? (
            <p className={css.none}>{translate("Every project you have is open.")}</p>
          ) : (
            <div className={css.empty}>
              <p>{translate("Projects you open or make show here.")}</p>
              <SampleFilmButton size="sm" />
            </div>
          )}
        </section>
      </div>
    </div>
  );
}

const noProjects: RecentProject[] = [];

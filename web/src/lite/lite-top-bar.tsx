// The Lite window's title strip: back to the projects, the project menu,
// undo and redo, what is under way, the chat switch and Export.
import type { ReactElement } from "react";
import { AccountMenu } from "../account/account-menu";
import { HomeMark, PillButton, SettingsButton, stopImports, UndoRedo } from "../app/top-bar";
import { requestClose } from "../flows/close-guard";
import { importMediaDialog } from "../flows/file-flows";
import { HelpButton } from "../flows/help-menu";
import { ProjectsSwitcher } from "../flows/projects-switcher";
import { WorkingButton } from "../flows/working";
import { translate } from "../i18n/language";
import { Button, IconButton } from "../kit/controls";
import type { MenuItem } from "../kit/menu";
import { openSheet } from "../sheets/sheet-store";
import { projectId } from "../state/address";
import { useApp } from "../state/store";
import { liteImportPill, liteJobPill } from "./lite-bar-state";
import { exportOrSay, setExporting, setLiteChat, useLiteChat } from "./lite-store";
import css from "./lite-top-bar.module.css";

function projectMenu(): MenuItem[] {
  return [
    { label: translate("Import media…"), icon: "download", key: "Ctrl+I", select: () => void importMediaDialog() },
    "sep",
    { label: translate("Project settings…"), icon: "sliders", select: () => openSheet("project") },
    { label: translate("Settings…"), icon: "settings", key: "Ctrl+,", select: () => openSheet("app") },
    { label: translate("Close project"), icon: "x", select: () => requestClose(projectId()) },
  ];
}

export function LiteTopBar(): ReactElement {
  const project = useApp((s) => s.project);
  const empty = useApp((s) => (s.tl?.clips.length ?? 0) === 0);
  const imports = liteImportPill(useApp((s) => s.imports));
  const job = liteJobPill(useApp((s) => s.jobs));
  const chat = useLiteChat();
  return (
    <header className={css.bar} data-block="top">
      <div className={css.start}>
        <HomeMark />
        <ProjectsSwitcher file={project ? projectMenu() : []} lite className={css.proj} />
      </div>
      <div className={css.middle}>
        {project && <UndoRedo />}
      </div>
      <div className={css.end}>
        {imports && (
          <>
            <PillButton pill={imports} />
            <IconButton icon="stop" label={translate("Stop importing")} onClick={stopImports} />
          </>
        )}
        {job && <PillButton pill={job} go={() => setExporting(true)} />}
        <WorkingButton />
        <HelpButton />
        <SettingsButton />
        <AccountMenu />
        {project && (
          <>
            <IconButton
              icon="panel-right"
              label={translate("Chat")}
              tip={chat ? translate("Hide the chat") : translate("Show the chat")}
              tipKey="Ctrl+Shift+K"
              pressed={chat}
              onClick={() => setLiteChat(!chat)}
            />
            <Button variant="primary" size="sm" className={css.export} tip={translate("Export the video")} tipKey="Ctrl+E" disabled={empty} onClick={exportOrSay}>
              {translate("Export")}
            </Button>
          </>
        )}
      </div>
    </header>
  );
}

// The Lite window's title strip: back to the projects, the project menu,
// undo and redo, what is under way, the chat switch and Export.
import type { ReactElement } from "react";
import { AccountMenu } from "../account/account-menu";
import { ChatSwitch, HomeMark, importMediaItem, PillButton, projectEndItems, SettingsButton, stopImports, UndoRedo } from "../app/top-bar";
import { HelpButton } from "../flows/help-menu";
import { ProjectsSwitcher } from "../flows/projects-switcher";
import { UpdatesButton } from "../flows/updates-button";
import { WorkingButton } from "../flows/working";
import { translate } from "../i18n/language";
import { Button, IconButton } from "../kit/controls";
import type { MenuItem } from "../kit/menu";
import { useApp } from "../state/store";
import { liteImportPill, liteJobPill } from "./lite-bar-state";
import { exportOrSay, setExporting, setLiteChat, useLiteChat } from "./lite-store";
import css from "./lite-top-bar.module.css";

const projectMenu = (): MenuItem[] => [importMediaItem(), "sep", ...projectEndItems()];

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
        <UpdatesButton />
        <HelpButton />
        <SettingsButton />
        <AccountMenu />
        {project && (
          <>
            <ChatSwitch open={chat} flip={() => setLiteChat(!chat)} />
            <Button variant="primary" size="sm" className={css.export} tip={translate("Export the video")} tipKey="Ctrl+E" disabled={empty} onClick={exportOrSay}>
              {translate("Export")}
            </Button>
          </>
        )}
      </div>
    </header>
  );
}

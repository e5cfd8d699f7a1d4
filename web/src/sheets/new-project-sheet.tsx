// The New project sheet: name, where it goes and its frame.
import { useEffect, useState, type ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { ChoiceCards } from "../kit/choices";
import { Button, TextField } from "../kit/controls";
import { notify, notifyFailure } from "../kit/notices";
import { Sheet, SheetNote, SheetRow } from "../kit/sheet";
import { leftToRight } from "../kit/small";
import { openDialog } from "../lib/dialogs";
import { ActionFooter, attempt, closeSheet } from "./action-footer";
import { FramePicker } from "./frame-picker";
import { liteFrames, type Frame, type LiteFrameId } from "./frames";
import { createProject, newProjectBody, projectFolder } from "./new-project";
import css from "./new-project-sheet.module.css";

// What the project's folder will be, asked once typing rests; empty while
// the name is empty. The last answer stays while the next is asked.
function useFolderFor(name: string, location: string): string {
  const [folder, setFolder] = useState("");
  useEffect(() => {
    const trimmed = name.trim();
    if (!trimmed) {
      setFolder("");
      return;
    }
    let current = true;
    const asking = setTimeout(() => {
      // A frame of 0 takes the backend's own; the folder does not hang on it.
      projectFolder({ name: trimmed, location, w: 0, h: 0, fps: 0 }).then(
        (path) => current && setFolder(path),
        () => undefined,
      );
    }, folderRest);
    return () => {
      current = false;
      clearTimeout(asking);
    };
  }, [name, location]);
  return folder;
}

export const folderRest = 250;

export function NewProjectSheet(): ReactElement {
  const home = useApp((s) => (typeof s.app?.home === "string" ? s.app.home : ""));
  const lite = useApp((s) => s.app?.mode === "lite");
  const [name, setName] = useState(() => translate("Untitled"));
  const [liteFrame, setLiteFrame] = useState<LiteFrameId>(liteFrames[0].id);
  const [frame, setFrame] = useState<Frame>({ w: 1920, h: 1080, fps: 24 });
  const [chosen, setChosen] = useState("");
  const location = chosen || home;
  const folder = useFolderFor(name, location);

  const choose = async () => {
    try {
      const folders = await openDialog({ title: translate("Where the project goes"), directory: true, defaultPath: location || undefined });
      if (folders?.[0]) setChosen(folders[0]);
    } catch (error) {
      notifyFailure(error, translate("That did not work"));
    }
  };

  const create = async () => {
    const body = newProjectBody({ name, location, lite, liteFrame, frame });
    if (body) return attempt(() => createProject(body));
    notify(translate("Give the project a name"));
    return false;
  };

  const footer = <ActionFooter label={translate("Create")} run={create} />;
  return (
    <Sheet open close={closeSheet} title={translate("New project")} footer={footer}>
      <TextField id="new-project-name" label={translate("Name")} value={name} change={setName} />
      <SheetRow label={translate("Location")}>
        <span className={css.location}>
          <span className={css.path} title={location}>{leftToRight(location)}</span>
          <Button size="sm" onClick={() => void choose()}>{translate("Choose…")}</Button>
        </span>
      </SheetRow>
      {folder && (
        <SheetRow label={translate("Folder")}>
          <span className={css.path} title={folder}>{leftToRight(folder)}</span>
        </SheetRow>
      )}
      {lite ? (
        <SheetRow label={translate("Frame")}>
          <ChoiceCards
            label={translate("Frame")}
            value={liteFrame}
            options={liteFrames.map((f) => ({ value: f.id, label: f.label(), what: f.line() }))}
            change={setLiteFrame}
          />
        </SheetRow>
      ) : (
        <FramePicker {...frame} onChange={setFrame} />
      )}
      <SheetNote text={translate("The project is a folder of its name, and media stays where it is on disk.")} />
    </Sheet>
  );
}

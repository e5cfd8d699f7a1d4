// The New project sheet: name, where it goes and its frame.
import { useState, type ReactElement } from "react";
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
import { createProject, newProjectBody } from "./new-project";
import css from "./new-project-sheet.module.css";

export function NewProjectSheet(): ReactElement {
  const home = useApp((s) => (typeof s.app?.home === "string" ? s.app.home : ""));
  const lite = useApp((s) => s.app?.mode === "lite");
  const [name, setName] = useState(() => translate("Untitled"));
  const [liteFrame, setLiteFrame] = useState<LiteFrameId>(liteFrames[0].id);
  const [frame, setFrame] = useState<Frame>({ w: 1920, h: 1080, fps: 24 });
  const [chosen, setChosen] = useState("");
  const location = chosen || home;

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

// The New timeline sheet: a name and a frame, starting at the project's.
import { useState, type ReactElement } from "react";
import { newTimeline } from "../app/actions";
import { readNow } from "../app/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { Sheet, SheetRow } from "../kit/sheet";
import { FramePicker } from "./frame-picker";
import type { Frame } from "./frames";
import css from "./project-sheets.module.css";
import { frameOf, timelineName } from "./settings-choices";
import { openSheet } from "./sheet-store";

export function NewTimelineSheet(): ReactElement {
  // The fallback name is counted once, when the sheet opens.
  const [fallback] = useState(() => timelineName(readNow().timelines.length + 1));
  const [name, setName] = useState(fallback);
  const [frame, setFrame] = useState<Frame>(() => frameOf(readNow().project));
  const [busy, setBusy] = useState(false);
  const close = () => openSheet(undefined);

  const create = async () => {
    setBusy(true);
    try {
      await newTimeline(name.trim() || fallback, "", { w: frame.w, h: frame.h, fps: frame.fps });
      close();
    } catch (error) {
      notifyFailure(error, translate("That did not work"));
    } finally {
      setBusy(false);
    }
  };

  const footer = (
    <>
      <Button variant="quiet" onClick={close}>{translate("Cancel")}</Button>
      <Button variant="primary" disabled={busy} onClick={() => void create()}>{translate("Create")}</Button>
    </>
  );
  return (
    <Sheet open close={close} title={translate("New timeline")} footer={footer}>
      <SheetRow label={<label htmlFor="new-timeline-name">{translate("Name")}</label>}>
        <input
          id="new-timeline-name"
          className={`field-input ${css.field}`}
          type="text"
          spellCheck={false}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </SheetRow>
      <FramePicker {...frame} onChange={setFrame} />
    </Sheet>
  );
}

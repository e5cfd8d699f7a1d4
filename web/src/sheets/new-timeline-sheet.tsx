// The New timeline sheet: a name and a frame, starting at the project's.
import { useState, type ReactElement } from "react";
import { newTimeline } from "../loading/actions";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { Sheet, SheetRow } from "../kit/sheet";
import { ActionFooter, attempt, closeSheet } from "./action-footer";
import { FramePicker } from "./frame-picker";
import type { Frame } from "./frames";
import css from "./project-sheets.module.css";
import { frameOf, timelineName } from "./settings-choices";

export function NewTimelineSheet(): ReactElement {
  // The fallback name is counted once, when the sheet opens.
  const [fallback] = useState(() => timelineName(readNow().timelines.length + 1));
  const [name, setName] = useState(fallback);
  const [frame, setFrame] = useState<Frame>(() => frameOf(readNow().project));
  const create = () => attempt(() => newTimeline(name.trim() || fallback, "", { w: frame.w, h: frame.h, fps: frame.fps }));
  const footer = <ActionFooter label={translate("Create")} run={create} />;
  return (
    <Sheet open close={closeSheet} title={translate("New timeline")} footer={footer}>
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

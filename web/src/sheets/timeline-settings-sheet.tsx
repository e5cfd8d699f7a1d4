// The Timeline settings sheet: the live timeline's frame size and rate.
import { useState, type ReactElement } from "react";
import { readNow } from "../state/store";
import { applyCommands } from "../loading/timelines";
import { translate } from "../i18n/language";
import type { Timeline } from "../lib/records";
import { sentence } from "../kit/failure";
import { notify, notifyFailure } from "../kit/notices";
import { Sheet, SheetNote } from "../kit/sheet";
import { ActionFooter, closeSheet } from "./action-footer";
import { FramePicker } from "./frame-picker";
import type { Frame } from "./frames";
import { frameOf, timelineNote, timelineSet } from "./settings-choices";

// The undo step's label is stored with the timeline's history, in English
// as the engine's own labels are.
const undoLabel = "Timeline settings";

// Sends the change of frame, if any, against the timeline as it is now;
// true when the sheet may close. A refusal keeps the sheet open and says
// why, so a change that did not land is never shown as made.
async function save(frame: Frame): Promise<boolean> {
  const tl = readNow().tl;
  const command = tl && timelineSet(tl, frame);
  if (!command) return true;
  try {
    const answer = await applyCommands([command], { label: undoLabel });
    if (answer.status === "ok") return true;
    const reason = typeof answer.error === "string" ? sentence(answer.error) : "";
    notify(translate("That did not work"), { bad: true, line: reason || undefined });
    return false;
  } catch (error) {
    notifyFailure(error, translate("That did not work"));
    return false;
  }
}

export function TimelineSettingsSheet(): ReactElement {
  const [start] = useState<Partial<Timeline>>(() => readNow().tl ?? {});
  const [frame, setFrame] = useState<Frame>(() => frameOf(start));
  const footer = <ActionFooter label={translate("Save")} run={() => save(frame)} />;
  return (
    <Sheet open close={closeSheet} title={translate("Timeline settings")} footer={footer}>
      <FramePicker {...frame} onChange={setFrame} />
      <SheetNote text={timelineNote(start, frame.fps)} />
    </Sheet>
  );
}
